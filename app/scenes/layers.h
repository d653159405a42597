#pragma once
// The drawing depths of the app's layers, lowest first. A widget is drawn over every widget of a
// lower depth; within a layer a screen counts up from the layer's base (a panel, its texts above).
namespace musictoy {

namespace layers {

inline constexpr int kBackground = 0;  // a screen's full-canvas gradient
inline constexpr int kContent = 10;    // cards, pads, bars
inline constexpr int kOverlay = 60;    // covers over locked content
inline constexpr int kTopBar = 100;    // the menu's balance, gifts and shop button
inline constexpr int kModal = 4000;    // windows that take every press (the shop)
inline constexpr int kDialog = 5000;   // a modal window opened over another (purchase, rewards, locks)
inline constexpr int kToast = 9000;    // short messages
inline constexpr int kNotice = 19000;  // what keeps the app from sounding
inline constexpr int kLoading = 20000;
inline constexpr int kAdvert = 30000;  // the advert view's own default

}  // namespace layers

}  // namespace musictoy
