/*
 * Translates failure reasons to and from their names through one table, and keeps the current
 * service in the service context, where adapters find it.
 */
#include "app/ads/mediation_sdk.h"

#include <array>

#include "engine/core/service_context.h"

namespace musictoy {

namespace {

// The run's advert service, in the current service context.
struct CurrentService : mt::ServiceContext::State {
  // A plain pointer that owns nothing; the service's destructor clears it.
  MediationSdk* sdk = nullptr;
};

struct CodeName {
  MediationErrorCode code;
  const char* name;
};

// Both lookups search this table, so a new enumerator needs a row. Without one its name comes out
// as "Unspecified" and cannot be parsed.
constexpr std::array<CodeName, 9> kCodeNames{{
    {MediationErrorCode::Unspecified, "Unspecified"},
    {MediationErrorCode::NoFill, "NoFill"},
    {MediationErrorCode::AdLoadFailed, "AdLoadFailed"},
    {MediationErrorCode::AdDisplayFailed, "AdDisplayFailed"},
    {MediationErrorCode::NetworkError, "NetworkError"},
    {MediationErrorCode::Timeout, "Timeout"},
    {MediationErrorCode::NoNetwork, "NoNetwork"},
    {MediationErrorCode::FullscreenAdAlreadyShowing, "FullscreenAdAlreadyShowing"},
    {MediationErrorCode::FullscreenAdNotReady, "FullscreenAdNotReady"},
}};

}  // namespace

const char* MediationErrorCodeName(MediationErrorCode code) {
  for (const CodeName& c : kCodeNames)
    if (c.code == code) return c.name;
  return "Unspecified";
}

// The match is exact: "NoFill" gives the code, "nofill" gives nullopt.
std::optional<MediationErrorCode> ParseMediationErrorCode(std::string_view name) {
  for (const CodeName& c : kCodeNames)
    if (name == c.name) return c.code;
  return std::nullopt;
}

MediationSdk::~MediationSdk() {
  // Adapters look the service up through Current(); a destroyed one must not stay reachable.
  if (mt::ServiceContext* context = mt::ServiceContext::Current()) {
    CurrentService& current = context->Own<CurrentService>();
    // If another service has become current since, its entry stays.
    if (current.sdk == this) current.sdk = nullptr;
  }
}

MediationSdk* MediationSdk::Current() { return mt::ServiceContext::Get<CurrentService>().sdk; }
void MediationSdk::SetCurrent(MediationSdk* sdk) { mt::ServiceContext::Get<CurrentService>().sdk = sdk; }

}  // namespace musictoy
