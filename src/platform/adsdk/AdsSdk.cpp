/*
 * Gives the ad interfaces their out-of-line virtual destructors and turns adapter states and
 * errors into readable text.
 */
#include "platform/adsdk/AdsSdk.h"

namespace zv::ads {

const char* ToString(AdapterState state) {
  return state == AdapterState::Ready ? "Ready" : "NotReady";
}

std::string AdError::ToString() const { return "code " + std::to_string(code) + ": " + message; }

FullScreenAd::~FullScreenAd() = default;
BannerView::~BannerView() = default;
AdsSdk::~AdsSdk() = default;

}  // namespace zv::ads
