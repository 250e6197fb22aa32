#pragma once
// The scenario script of `fairapp run`: one command a line, "#" starts a comment, texts in double
// quotes (with \" \\ \n escapes). The whole grammar lives here; see README.md for the commands.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// A script that cannot be read: names the line and what is wrong.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct ScriptCommand {
  enum class Kind {
    Frames,   // frames N
    Wait,     // wait SECONDS
    Settle,   // settle [MAX_SECONDS]
    Result,   // result ID NAME [rating=N] [meta=TEXT]
    Status,   // status OBJECT STATUS
    Press,    // press OBJECT
    Say,      // say "TEXT"
    Swipe,    // swipe DX DY
    Decode,   // decode "TEXT"
    Capture,  // capture FILE.png
    // --- the visitor's fingers and the camera's view of a target ---
    Touch,           // touch X Y
    Drag,            // drag X1 Y1 X2 Y2 FRAMES
    Pinch,           // pinch CX CY D1 D2 FRAMES
    Hold,            // hold X Y FRAMES
    Pose,            // pose OBJECT X Y Z RX RY RZ
    ExpectShown,     // expect shown OBJECT
    ExpectHidden,    // expect hidden OBJECT
    ExpectText,      // expect text OBJECT "TEXT"
    ExpectFile,      // expect file NAME exists|absent|"TEXT"
    ExpectSetting,   // expect setting KEY VALUE
    ExpectOpened,    // expect opened "URL"
    ExpectLog,       // expect log "LINE"
    ExpectSprite,    // expect sprite OBJECT W H|none
    ExpectScene,     // expect scene N
    ExpectVibrated,  // expect vibrated N
    ExpectShared,    // expect shared "PATH"
    ExpectPlaying,   // expect playing "PATH"
    ExpectTracker,   // expect tracker running|stopped
    // --- the 3D model on a target ---
    ExpectScale,      // expect scale OBJECT X Y Z
    ExpectRotation,   // expect rotation OBJECT X Y Z
    ExpectParam,      // expect param OBJECT NAME VALUE
    ExpectComponent,  // expect component OBJECT TYPE present|absent
    ExpectChildren,   // expect children OBJECT N
    // --- what the camera's tracking gives ---
    ExpectFound,  // expect found OBJECT
    ExpectLost,   // expect lost OBJECT
  };
  enum class FileState { Exists, Absent, HasText };

  Kind kind = Kind::Frames;
  int line = 0;
  std::string text;    // the source line, for messages
  int count = 0;       // frames N; sprite W; result rating; scene N; vibrated N; FRAMES; param
                       // VALUE; children N
  int height = 0;      // sprite H
  int dx = 0, dy = 0;  // swipe DX DY
  double seconds = 0;  // wait, settle
  std::string object;  // OBJECT, NAME, KEY, ID
  std::string name;    // result NAME; status STATUS; param NAME; component TYPE
  std::string value;   // TEXT, URL, LINE, VALUE; result meta; say TEXT
  bool hasMeta = false;
  bool none = false;     // expect sprite OBJECT none
  bool running = false;  // expect tracker running
  // Screen points and distances (touch, drag, pinch, hold), pose and scale or rotation values, in
  // the order the command gives them. Screen points are pixels from the bottom left, y upward.
  std::vector<double> numbers;
  bool present = true;  // expect component … present|absent
  FileState fileState = FileState::Exists;
  // `await EXPECTATION [within SECONDS]`: any expectation, awaited: frames run until it holds,
  // for at most `seconds` of real time (kDefaultAwaitSeconds unless given).
  bool awaited = false;
  std::string awaitedWhat;  // the expectation's words ("shown ImageD"), for the narration
  static constexpr double kDefaultAwaitSeconds = 30;

  bool isExpect() const { return kind >= Kind::ExpectShown; }
};

std::vector<ScriptCommand> parseScript(const std::string& source);
// A file that cannot be read is a ScriptError of line 0.
std::vector<ScriptCommand> readScriptFile(const std::string& path);

}  // namespace host
