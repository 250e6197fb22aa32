/*
 * Turns the text of a scenario script into a list of commands, one for each line that holds any
 * words, and gives up with a ScriptError at the first line it cannot read. The text is split into
 * lines, each line into tokens, and the first token picks the command; expect and await lines go
 * on to a second parser, which picks by the word after it. Operands land in a few general fields
 * of ScriptCommand, whose meaning depends on the kind. Word counts and ranges are checked here,
 * and the runner indexes and divides relying on that.
 */
#include "host/scenario_script.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace host {

namespace {

// The text alone cannot tell a keyword from a literal: exists asks whether a file is there, while
// "exists" in quotes is the content it should have.
struct Token {
  std::string text;
  bool quoted = false;  // the token was (or held) a quoted text
};

// Splits at blanks outside quotes. Quotes may open inside a word, so meta="two words" is a single
// token with the text meta=two words. An empty pair of quotes still yields a token, with empty
// text.
std::vector<Token> tokenize(const std::string& line, int lineNumber) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // The carriage return counts as a blank, so scripts with Windows line ends read the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Starts a comment only where a token would begin; in a#b or inside quotes it is plain text.
    if (c == '#') break;
    Token token;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] != '"') {
        token.text += line[i++];
        continue;
      }
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\' && i < line.size()) {
          char e = line[i++];
          // Besides \n and \t, an escaped character stands for itself, which is how a quote or a
          // backslash gets into a quoted text. Outside quotes a backslash has no special meaning.
          token.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          token.text += q;
        }
      }
      // A quoted text cannot run on to the next line. A backslash right before the last quote
      // escapes it and so leads here too.
      if (!closed) throw ScriptError(lineNumber, "a quoted text is not closed");
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The whole token must be used up, so "12px" is refused, and so is a number too large for int.
// Negative values pass; callers set their own range.
int toInt(const Token& t, int line, const char* what) {
  int value = 0;
  auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
  if (ec != std::errc() || end != t.text.data() + t.text.size() || t.text.empty())
    throw ScriptError(line, std::string(what) + " must be a whole number, not \"" + t.text + "\"");
  return value;
}

double toSeconds(const Token& t, int line) {
  std::istringstream in(t.text);
  double value = 0;
  in >> value;
  // A failed read covers words and an empty token; the end-of-text test covers leftovers, as in
  // "2.5s". Zero passes, and parseAwait refuses it for itself.
  if (!in || !in.eof() || value < 0)
    throw ScriptError(line, "seconds must be a number 0 or more, not \"" + t.text + "\"");
  return value;
}

double toNumber(const Token& t, int line, const char* what) {
  double value = 0;
  auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
  // std::from_chars also reads "inf" and "nan", so finiteness is tested separately; a coordinate
  // must be a real number.
  if (ec != std::errc() || end != t.text.data() + t.text.size() || t.text.empty() ||
      !std::isfinite(value))
    throw ScriptError(line, std::string(what) + " must be a number, not \"" + t.text + "\"");
  return value;
}

// The numbers of tokens [first, first + names.size()), each named for its message.
std::vector<double> toNumbers(const std::vector<Token>& t, std::size_t first,
                              std::initializer_list<const char*> names, int line) {
  std::vector<double> out;
  std::size_t i = first;
  // Indexes without a bounds check: the caller must have passed expectCount first.
  for (const char* name : names) out.push_back(toNumber(t[i++], line, name));
  return out;
}

// FRAMES of a gesture: at least 1.
int toFrames(const Token& t, int line) {
  const int frames = toInt(t, line, "FRAMES");
  // The runner divides by this count when it moves the fingers, so 0 must not get through.
  if (frames < 1) throw ScriptError(line, "FRAMES must be 1 or more");
  return frames;
}

// The counts include the command words themselves: "wait 2" has 2 tokens, "expect scene 1" has 3.
void expectCount(const std::vector<Token>& t, std::size_t min, std::size_t max, int line,
                 const char* usage) {
  if (t.size() < min || t.size() > max) throw ScriptError(line, std::string("usage: ") + usage);
}

// A file name relative to the data folder that stays inside it: not empty, no "." or ".."
// segment, no NUL.
bool insideDataFolder(const std::string& name) {
  if (name.empty() || name == "/" || name.find('\0') != std::string::npos) return false;
  // One leading slash is allowed and skipped; the name still counts as relative to the data
  // folder.
  std::size_t start = name[0] == '/' ? 1 : 0;
  // Walks the segments between slashes. For "a/../b" it sees "a" and then "..", and refuses the
  // name. Only whole segments count, so "..a" passes. Once the last segment is done, start is one
  // past the size and the loop ends.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string segment = name.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// The command is taken by value and returned filled in, so what the caller has set (line, text and
// the await fields) stays. Each branch checks the token count before it reads past the second
// token.
ScriptCommand parseExpect(const std::vector<Token>& t, ScriptCommand c) {
  using K = ScriptCommand::Kind;
  if (t.size() < 2)
    throw ScriptError(
        c.line,
        "usage: expect shown|hidden|text|file|setting|opened|log|sprite|scene|"
        "vibrated|shared|playing|tracker|scale|rotation|param|component|children|found|lost "
        "...");
  const std::string& what = t[1].text;
  if (what == "shown" || what == "hidden") {
    expectCount(t, 3, 3, c.line, "expect shown|hidden OBJECT");
    c.kind = what == "shown" ? K::ExpectShown : K::ExpectHidden;
    c.object = t[2].text;
  } else if (what == "text") {
    expectCount(t, 4, 4, c.line, "expect text OBJECT \"TEXT\"");
    c.kind = K::ExpectText;
    c.object = t[2].text;
    c.value = t[3].text;
  } else if (what == "file") {
    expectCount(t, 4, 4, c.line, "expect file NAME exists|absent|\"TEXT\"");
    c.kind = K::ExpectFile;
    c.object = t[2].text;
    if (!insideDataFolder(c.object))
      throw ScriptError(c.line, "expect file NAME must name a file inside the data folder, not \"" +
                                    c.object + "\"");
    // Tested before the keywords, so a quoted "exists" or "absent" is compared as text.
    if (t[3].quoted) {
      c.fileState = ScriptCommand::FileState::HasText;
      c.value = t[3].text;
    } else if (t[3].text == "exists") {
      c.fileState = ScriptCommand::FileState::Exists;
    } else if (t[3].text == "absent") {
      c.fileState = ScriptCommand::FileState::Absent;
    } else {
      throw ScriptError(c.line, "expect file NAME takes exists, absent or a quoted text");
    }
  } else if (what == "setting") {
    expectCount(t, 4, 4, c.line, "expect setting KEY VALUE");
    c.kind = K::ExpectSetting;
    c.object = t[2].text;
    c.value = t[3].text;
  } else if (what == "opened" || what == "log") {
    expectCount(t, 3, 3, c.line,
                what == "opened" ? "expect opened \"URL\"" : "expect log \"LINE\"");
    c.kind = what == "opened" ? K::ExpectOpened : K::ExpectLog;
    c.value = t[2].text;
  } else if (what == "sprite") {
    expectCount(t, 4, 5, c.line, "expect sprite OBJECT W H|none");
    c.kind = K::ExpectSprite;
    c.object = t[2].text;
    // The token count separates the two forms: four tokens can only be none, five are a width and
    // a height.
    if (t.size() == 4) {
      if (t[3].text != "none") throw ScriptError(c.line, "usage: expect sprite OBJECT W H|none");
      c.none = true;
    } else {
      c.count = toInt(t[3], c.line, "W");
      c.height = toInt(t[4], c.line, "H");
    }
  } else if (what == "scale" || what == "rotation") {
    expectCount(t, 6, 6, c.line,
                what == "scale" ? "expect scale OBJECT X Y Z" : "expect rotation OBJECT X Y Z");
    c.kind = what == "scale" ? K::ExpectScale : K::ExpectRotation;
    c.object = t[2].text;
    // The numbers begin at token 3, after expect, the kind of expectation and the object.
    c.numbers = toNumbers(t, 3, {"X", "Y", "Z"}, c.line);
  } else if (what == "param") {
    expectCount(t, 5, 5, c.line, "expect param OBJECT NAME VALUE");
    c.kind = K::ExpectParam;
    c.object = t[2].text;
    c.name = t[3].text;
    c.count = toInt(t[4], c.line, "VALUE");
  } else if (what == "component") {
    expectCount(t, 5, 5, c.line, "expect component OBJECT TYPE present|absent");
    c.kind = K::ExpectComponent;
    c.object = t[2].text;
    c.name = t[3].text;
    // Both words are checked, because the line below would otherwise read a misspelt present as
    // absent.
    if (t[4].text != "present" && t[4].text != "absent")
      throw ScriptError(c.line, "usage: expect component OBJECT TYPE present|absent");
    c.present = t[4].text == "present";
  } else if (what == "children") {
    expectCount(t, 4, 4, c.line, "expect children OBJECT N");
    c.kind = K::ExpectChildren;
    c.object = t[2].text;
    c.count = toInt(t[3], c.line, "N");
    if (c.count < 0) throw ScriptError(c.line, "N must be 0 or more");
  } else if (what == "scene" || what == "vibrated") {
    expectCount(t, 3, 3, c.line, what == "scene" ? "expect scene N" : "expect vibrated N");
    c.kind = what == "scene" ? K::ExpectScene : K::ExpectVibrated;
    c.count = toInt(t[2], c.line, "N");
    if (c.count < 0) throw ScriptError(c.line, "N must be 0 or more");
  } else if (what == "shared") {
    expectCount(t, 3, 3, c.line, "expect shared \"PATH\"");
    c.kind = K::ExpectShared;
    c.value = t[2].text;
  } else if (what == "playing") {
    expectCount(t, 3, 3, c.line, "expect playing \"PATH\"");
    c.kind = K::ExpectPlaying;
    c.value = t[2].text;
  } else if (what == "found" || what == "lost") {
    expectCount(t, 3, 3, c.line, what == "found" ? "expect found OBJECT" : "expect lost OBJECT");
    c.kind = what == "found" ? K::ExpectFound : K::ExpectLost;
    c.object = t[2].text;
  } else if (what == "tracker") {
    expectCount(t, 3, 3, c.line, "expect tracker running|stopped");
    if (t[2].text != "running" && t[2].text != "stopped")
      throw ScriptError(c.line, "usage: expect tracker running|stopped");
    c.kind = K::ExpectTracker;
    c.running = t[2].text == "running";
  } else {
    throw ScriptError(c.line, "unknown expectation \"" + what + "\"");
  }
  return c;
}

// await EXPECTATION [within SECONDS]: the words of an expect command after "await".
ScriptCommand parseAwait(std::vector<Token> t, ScriptCommand c) {
  c.awaited = true;
  c.seconds = ScriptCommand::kDefaultAwaitSeconds;
  // The limit is taken only from an unquoted within just before the last token. In await setting
  // "within" 5 the quotes make it the key; without them the 5 would be read as seconds.
  if (t.size() >= 3 && !t[t.size() - 2].quoted && t[t.size() - 2].text == "within") {
    c.seconds = toSeconds(t.back(), c.line);
    if (c.seconds <= 0) throw ScriptError(c.line, "await … within SECONDS needs more than 0 s");
    // Removes the two words so that the token counts in parseExpect fit.
    t.resize(t.size() - 2);
  }
  if (t.size() < 2)
    throw ScriptError(c.line,
                      "usage: await EXPECTATION [within SECONDS], EXPECTATION as after "
                      "expect (await shown ImageD within 20)");
  // Puts the expectation together again for the narration, without await and the limit and with
  // quotes where the script had them, for example: text Label "two words". Escapes are not
  // restored.
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (i > 1) c.awaitedWhat += ' ';
    if (t[i].quoted) c.awaitedWhat += '"';
    c.awaitedWhat += t[i].text;
    if (t[i].quoted) c.awaitedWhat += '"';
  }
  t[0].text = "expect";
  try {
    return parseExpect(t, c);
  } catch (const ScriptError& e) {  // its usage lines name the command as written
    std::string message = std::string(e.what()).substr(std::string(e.what()).find(": ") + 2);
    // Ends because the replacement never contains the text searched for; 7 is the length of
    // "expect " with its blank.
    for (std::size_t at; (at = message.find("expect ")) != std::string::npos;)
      message.replace(at, 7, "await ");
    throw ScriptError(c.line, message);
  }
}

// Needs at least one token; parseScript skips lines without any. The line number and the raw text
// are set first, so they are also in the copies passed on for expect and await.
ScriptCommand parseLine(const std::vector<Token>& t, int line, const std::string& text) {
  using K = ScriptCommand::Kind;
  ScriptCommand c;
  c.line = line;
  c.text = text;
  const std::string& verb = t[0].text;
  if (verb == "frames") {
    expectCount(t, 2, 2, line, "frames N");
    c.kind = K::Frames;
    c.count = toInt(t[1], line, "N");
    if (c.count < 0) throw ScriptError(line, "N must be 0 or more");
  } else if (verb == "wait") {
    expectCount(t, 2, 2, line, "wait SECONDS");
    c.kind = K::Wait;
    c.seconds = toSeconds(t[1], line);
  } else if (verb == "settle") {
    expectCount(t, 1, 2, line, "settle [MAX_SECONDS]");
    c.kind = K::Settle;
    // Without a number, settle gives up after 30 seconds.
    c.seconds = t.size() == 2 ? toSeconds(t[1], line) : 30.0;
  } else if (verb == "result") {
    expectCount(t, 3, 5, line, "result ID NAME [rating=N] [meta=TEXT]");
    c.kind = K::Result;
    c.object = t[1].text;
    c.name = t[2].text;
    // Options may come in any order, and a repeated one overwrites the earlier value. Without
    // rating= the count keeps the default of ScriptCommand.
    for (std::size_t i = 3; i < t.size(); ++i) {
      const std::string& option = t[i].text;
      if (option.rfind("rating=", 0) == 0) {
        c.count = toInt(Token{option.substr(7)}, line, "rating");
        if (c.count < 0 || c.count > 5) throw ScriptError(line, "rating must be 0 to 5");
      } else if (option.rfind("meta=", 0) == 0) {
        c.hasMeta = true;
        // The tokenizer has already removed the quotes, so the rest of the token is the text
        // itself, blanks included.
        c.value = option.substr(5);
      } else {
        throw ScriptError(line, "unknown result option \"" + option + "\"");
      }
    }
  } else if (verb == "status") {
    expectCount(t, 3, 3, line, "status OBJECT STATUS");
    c.kind = K::Status;
    c.object = t[1].text;
    c.name = t[2].text;
    static const char* statuses[] = {"no_pose", "limited", "detected", "tracked",
                                     "extended_tracked"};
    bool known = false;
    // Compared here so that a wrong name stops the script while it is being read, not in the
    // middle of a run.
    for (const char* s : statuses) known = known || c.name == s;
    if (!known)
      throw ScriptError(line,
                        "STATUS is one of no_pose, limited, detected, tracked, extended_tracked");
  } else if (verb == "press") {
    expectCount(t, 2, 2, line, "press OBJECT");
    c.kind = K::Press;
    c.object = t[1].text;
  } else if (verb == "capture") {
    expectCount(t, 2, 2, line, "capture FILE.png");
    c.kind = K::Capture;
    c.value = t[1].text;
    if (c.value.empty()) throw ScriptError(line, "capture needs a file name");
  } else if (verb == "say") {
    expectCount(t, 2, 2, line, "say \"TEXT\"");
    c.kind = K::Say;
    c.value = t[1].text;
  } else if (verb == "touch") {
    expectCount(t, 3, 3, line, "touch X Y");
    c.kind = K::Touch;
    c.numbers = toNumbers(t, 1, {"X", "Y"}, line);
  } else if (verb == "hold") {
    expectCount(t, 4, 4, line, "hold X Y FRAMES");
    c.kind = K::Hold;
    c.numbers = toNumbers(t, 1, {"X", "Y"}, line);
    c.count = toFrames(t[3], line);
  } else if (verb == "drag") {
    expectCount(t, 6, 6, line, "drag X1 Y1 X2 Y2 FRAMES");
    c.kind = K::Drag;
    c.numbers = toNumbers(t, 1, {"X1", "Y1", "X2", "Y2"}, line);
    c.count = toFrames(t[5], line);
  } else if (verb == "pinch") {
    expectCount(t, 6, 6, line, "pinch CX CY D1 D2 FRAMES");
    c.kind = K::Pinch;
    c.numbers = toNumbers(t, 1, {"CX", "CY", "D1", "D2"}, line);
    // Only the two distances are limited; the centre may be any finite point. Equal distances are
    // allowed and keep the fingers in place.
    if (c.numbers[2] < 0 || c.numbers[3] < 0)
      throw ScriptError(line, "D1 and D2 must be distances of 0 or more");
    c.count = toFrames(t[5], line);
  } else if (verb == "pose") {
    expectCount(t, 8, 8, line, "pose OBJECT X Y Z RX RY RZ");
    c.kind = K::Pose;
    c.object = t[1].text;
    // Starts at token 2, because token 1 is the object.
    c.numbers = toNumbers(t, 2, {"X", "Y", "Z", "RX", "RY", "RZ"}, line);
  } else if (verb == "swipe") {
    expectCount(t, 3, 3, line, "swipe DX DY");
    c.kind = K::Swipe;
    // Whole pixels, and negative values are allowed: the sign gives the direction.
    c.dx = toInt(t[1], line, "DX");
    c.dy = toInt(t[2], line, "DY");
  } else if (verb == "decode") {
    expectCount(t, 2, 2, line, "decode \"TEXT\"");
    c.kind = K::Decode;
    c.value = t[1].text;
  } else if (verb == "expect") {
    return parseExpect(t, c);
  } else if (verb == "await") {
    return parseAwait(t, c);
  } else {
    throw ScriptError(line, "unknown command \"" + verb + "\"");
  }
  return c;
}

}  // namespace

std::vector<ScriptCommand> parseScript(const std::string& source) {
  std::vector<ScriptCommand> commands;
  std::istringstream in(source);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    // Counted before empty lines are skipped, so that the numbers in messages match the lines of
    // the file, comments and blank lines included.
    ++line;
    auto tokens = tokenize(text, line);
    if (tokens.empty()) continue;
    commands.push_back(parseLine(tokens, line, text));
  }
  return commands;
}

std::vector<ScriptCommand> readScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError(0, "cannot read the script \"" + path + "\"");
  std::ostringstream all;
  all << in.rdbuf();
  return parseScript(all.str());
}

}  // namespace host
