#pragma once
// The recognition exchange between the app and the fair server, in one place for both sides.
//
//   POST /recognition   body: one camera picture, JPEG or PNG (grey or colour), at most
//                       kMaxPictureBytes and kMaxPictureSide pixels a side
//   200 {"result": "found", "target_name": …, "unique_target_id": …, "metadata": … (absent when
//        the target has none), "tracking_rating": 0 … 5}
//   200 {"result": "nothing found"}
//   400 / 413 / 415 {"result": "refused", "error": "…"} for a picture that is empty, too large or
//        not a JPEG/PNG that decodes
namespace recognition {

inline constexpr const char* kPath = "/recognition";

inline constexpr const char* kResult = "result";
inline constexpr const char* kFound = "found";
inline constexpr const char* kNothingFound = "nothing found";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kError = "error";
inline constexpr const char* kTargetName = "target_name";
inline constexpr const char* kUniqueTargetId = "unique_target_id";
inline constexpr const char* kMetadata = "metadata";
inline constexpr const char* kTrackingRating = "tracking_rating";

inline constexpr long kMaxPictureBytes = 4L * 1024 * 1024;
inline constexpr int kMaxPictureSide = 4096;

}  // namespace recognition
