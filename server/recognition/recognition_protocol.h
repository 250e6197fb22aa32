#pragma once
// The recognition exchange between the app and the fair server, in one place for both sides.
//
//   POST /recognition   body: one camera picture, JPEG or PNG (grey or colour), at most
//                       kMaxPictureBytes and kMaxPictureSide pixels a side
//   200 {"result": "found", "target_name": …, "unique_target_id": …, "metadata": … (absent when
//        the target has none), "tracking_rating": 0 … 5, and where the logo is (below)}
//   200 {"result": "nothing found"}
//   400 / 413 / 415 {"result": "refused", "error": "…"} for a picture that is empty, too large or
//        not a JPEG/PNG that decodes
//
// Where the logo is, in a "found" answer, for the app to follow it:
//   "logo_picture": "/files/logos/x.png"  the registered logo's picture on this server, an absolute
//                  path that the client resolves against the recognition address (absent when
//                  the server does not serve the picture)
//   "homography": [h00, h01, h02, h10, h11, h12, h20, h21, h22]  row-major, maps a point of the
//                  logo picture given as fractions of its width and height, (x / width,
//                  y / height, 1), to pixels of the sent picture (origin at its top-left corner,
//                  y downwards), so it holds whatever size the picture is fetched or scaled to
//   "picture_size": [width, height]  of the sent picture as the server decoded it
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

// Where the logo is (above).
inline constexpr const char* kLogoPicture = "logo_picture";
inline constexpr const char* kHomography = "homography";
inline constexpr const char* kPictureSize = "picture_size";

inline constexpr long kMaxPictureBytes = 4L * 1024 * 1024;
inline constexpr int kMaxPictureSide = 4096;

}  // namespace recognition
