#include "app/ads/mediation_sdk.h"

#include <array>

namespace {

MediationSdk* g_current = nullptr;

struct CodeName {
  MediationErrorCode code;
  const char* name;
};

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

std::optional<MediationErrorCode> ParseMediationErrorCode(std::string_view name) {
  for (const CodeName& c : kCodeNames)
    if (name == c.name) return c.code;
  return std::nullopt;
}

MediationSdk::~MediationSdk() {
  // Adapters look the service up through Current(); a destroyed one must not stay reachable.
  if (g_current == this) g_current = nullptr;
}

MediationSdk* MediationSdk::Current() { return g_current; }
void MediationSdk::SetCurrent(MediationSdk* sdk) { g_current = sdk; }
