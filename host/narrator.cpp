/*
 * Polls the screen and turns what it finds into lines of text. The constructor fills a list of
 * watches whose functions describe some widgets as one string, empty when there is nothing to
 * tell; observe() runs them and prints where a string differs from the last one. The same pass
 * follows the device's lists and the log by counters kept between looks. These lines go through
 * line(), which prints and also collects them until the end of observe(), when the listener gets
 * them with the latest heading. The watches capture `this`, so the narrator must stay at one
 * address.
 */
#include "host/narrator.h"

#include <cstdio>
#include <ostream>

#include "app/ar/actions.h"
#include "app/content/rotate_touch.h"
#include "app/content/zoom_touch.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/components_in_children.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "host/app_session.h"
#include "host/widget_probe.h"

namespace host {

namespace {

// Multi-line label text on one line.
std::string oneLine(std::string text) {
  // Runs of line breaks give one separator, because the first leaves a space at the end of `out`
  // and the next ones then add nothing. Breaks before the first character are dropped.
  // "A\r\n\r\nB" becomes "A · B".
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += " · ";
      continue;
    }
    out += c;
  }
  return out;
}

// The same line whatever was shown before.
std::function<std::string(const std::string&)> always(std::string line) {
  return [line = std::move(line)](const std::string&) { return line; };
}

// At most two decimals, without trailing zeros. 1.5 goes "1.50" to "1.5"; 100 goes "100.00" to
// "100." to "100", where the point protects the zeros before it until it is removed itself. A tiny
// negative such as -0.001 ends as "-0", which is turned into "0".
std::string number(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  std::string s = buffer;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string triple(const engine::Vec3& v) {
  std::string out = "(";
  out += number(v.x);
  out += ", ";
  out += number(v.y);
  out += ", ";
  out += number(v.z);
  out += ")";
  return out;
}

// The model loaded on the target: the first child of the model container, while the container
// is on screen and draws.
const engine::GameObject* shownModel(const AppSession& session) {
  // Returns null for each way the model can be absent: no container, a hidden container or parent,
  // no child, a disabled renderer, or a first child already destroyed. A container without a mesh
  // renderer of its own counts as drawing. The pointer is borrowed from the scene.
  const engine::GameObject* container = session.find("CloudTarget/model");
  if (!container || !container->activeInHierarchy() || container->childCount() == 0) return nullptr;
  const auto* renderer = container->getComponent<engine::MeshRenderer>();
  if (renderer && !renderer->enabled()) return nullptr;
  const engine::GameObject& model = container->child(0);
  return model.isDestroyed() ? nullptr : &model;
}

// The object the model's gesture behaviour of that type acts on, while the model is shown.
template <class Gesture>
const engine::GameObject* gestureTarget(const AppSession& session) {
  // Once shownModel() has returned an object the container is known to exist, so it is used below
  // without another null test. The behaviour is looked up on the container, not on the model, and
  // its target may itself be null, which callers must check.
  if (!shownModel(session)) return nullptr;
  const engine::GameObject* container = session.find("CloudTarget/model");
  const auto* gesture = container->getComponent<Gesture>();
  return gesture ? gesture->touchObject.get() : nullptr;
}

// The object itself counts, so a model without children has 1 part; with two children, one of
// which has a child of its own, it has 4. Hidden objects are counted too.
int objectCount(const engine::GameObject& object) {
  int count = 1;
  for (const auto& child : object.children()) count += objectCount(*child);
  return count;
}

}  // namespace

// Called last by addWatches(), so in a look that changes several things the model's lines come
// after the other watches' lines.
void Narrator::addModelWatches() {
  // The bundle's download percentage, in its own label.
  watches_.push_back({[this] {
                        // text() reads a label even while it is hidden, so visibility has to be
                        // asked first or an old percentage would still be told.
                        const std::string t = visible("downloadProgress")
                                                  ? oneLine(text("downloadProgress"))
                                                  : std::string();
                        if (t.empty()) return t;
                        // The last character tells progress from a message: "45%" gives "3D model
                        // download 45%", any other text follows "3D model: ". With no `gone`
                        // function, the label's disappearance prints nothing.
                        return t.back() == '%' ? "3D model download " + t : "3D model: " + t;
                      },
                      nullptr, ""});
  // The model: on the logo, out of view (the logo left the camera), or removed.
  watches_.push_back({[this] {
                        if (const engine::GameObject* model = shownModel(session_))
                          return "3D model on the logo: " + model->name() + " (" +
                                 std::to_string(objectCount(*model)) + " parts)";
                        const engine::GameObject* container = session_.find("CloudTarget/model");
                        // Uses the container's own flag, where shownModel() needs the parents
                        // active as well. A loaded model under a hidden parent, or with its
                        // renderer off, is therefore "out of view"; with the container itself
                        // switched off or empty the string is empty, and "3D model removed"
                        // follows if something was told before.
                        const bool held =
                            container && container->activeSelf() && container->childCount() > 0;
                        return held ? std::string("3D model out of view") : std::string();
                      },
                      always("3D model removed"), ""});
  // The model's animations: the parameter each animator under the model was last given.
  watches_.push_back({[this] {
                        const engine::GameObject* model = shownModel(session_);
                        if (!model) return std::string();
                        std::string text;
                        for (const engine::Animator* animator :
                             engine::componentsInChildren<engine::Animator>(*model, false)) {
                          const std::string& parameter = animator->parameterName();
                          // An animator that has been given no parameter has nothing to tell. One
                          // whose value is 0 is told just while a clip plays, so a resting model
                          // leaves the whole line empty.
                          if (parameter.empty()) continue;
                          const int value = animator->getInteger(parameter);
                          if (value == 0 && !animator->playing()) continue;
                          // Several animators share one line, as in "animation: Arm step = 2
                          // (plays Wave); Door open = 1". A change in one of them prints the line
                          // again with all of them.
                          text += (text.empty() ? "" : "; ") + animator->gameObject().name() + " " +
                                  parameter + " = " + std::to_string(value);
                          if (const engine::AnimationClip* clip = animator->playing())
                            text += " (plays " + clip->name() + ")";
                        }
                        return text.empty() ? text : "animation: " + text;
                      },
                      nullptr, ""});
  // How the visitor's gestures left the object they act on (the model's main object).
  Watch turned{[this] {
                 const engine::GameObject* model = gestureTarget<app::RotateTouch>(session_);
                 // An exact comparison with zero: a model that was not turned gives no line. Being
                 // back at exactly zero also reads as empty, and without a `gone` function that
                 // passes silently.
                 if (!model || model->localEulerAngles == engine::Vec3{}) return std::string();
                 return model->name() + " turned to " + triple(model->localEulerAngles) + "°";
               },
               nullptr, ""};
  // Has to be set before the watch is copied into the list on the next line. It makes observe()
  // pass over this watch while a finger is down.
  turned.betweenGestures = true;
  watches_.push_back(turned);
  Watch scaled{[this] {
                 const engine::GameObject* model = gestureTarget<app::ZoomTouch>(session_);
                 // Unlike the rotation, no neutral value is left out here, so the scale is told as
                 // soon as the model is shown with a gesture target, even at (1, 1, 1).
                 return model ? model->name() + " scale " + triple(model->localScale)
                              : std::string();
               },
               nullptr, ""};
  scaled.betweenGestures = true;
  watches_.push_back(scaled);
}

// The order of these calls is the order of the lines within one look: the screen and its panels
// first, then the scanning widgets, then the model.
Narrator::Narrator(AppSession& session, std::ostream& out) : session_(session), out_(out) {
  addShellWatches();
  addWatches();
  // Starts behind what is already logged, so swipes from before the narrator existed are not told.
  // The counters for addresses and videos start at 0 instead, and the first look tells whatever
  // those lists already hold.
  logLines_ = engine::Log::instance().lines().size();
}

bool Narrator::visible(const std::string& path) const {
  const engine::GameObject* o = session_.find(path);
  return o && o->activeInHierarchy();
}

// A missing object and an object without a label both give "". Visibility plays no part, so
// callers that mean "on screen" ask visible() as well.
std::string Narrator::text(const std::string& path) const {
  const engine::GameObject* o = session_.find(path);
  return o ? WidgetProbe::labelText(*o).value_or("") : "";
}

void Narrator::addWatches() {
  // Makes the describing function for a message panel. It keeps the two pointers, not copies of
  // the text, so the arguments must outlive the watch, as string literals do. A visible panel with
  // an empty label still gives "message: ", so its opening and closing are both told.
  auto panel = [this](const char* path, const char* label) {
    return [this, path, label] {
      return visible(path) ? "message: " + oneLine(text(label)) : std::string();
    };
  };
  watches_.push_back({[this] {
                        // A hint that is visible but has no text counts as gone, just like a
                        // hidden one.
                        const std::string hint = visible("txtScan") ? oneLine(text("txtScan")) : "";
                        return hint.empty() ? hint : "scan hint: " + hint;
                      },
                      always("scan hint gone"), ""});
  watches_.push_back({[this] {
                        const std::string info = oneLine(text("cloudTargetInfo"));
                        return visible("cloudTargetInfo") && !info.empty() ? "target info: " + info
                                                                           : std::string();
                      },
                      nullptr, ""});
  watches_.push_back(
      {[this] { return visible("loaderWaiting") ? "spinner on" : ""; }, always("spinner off"), ""});
  watches_.push_back({[this] {
                        const std::string t = oneLine(text("loader/txtLoader"));
                        if (!visible("loader") || t.empty()) return std::string();
                        return t.back() == '%' ? "download " + t : "loader: " + t;
                      },
                      // From a percentage straight to nothing: the picture arrived.
                      [](const std::string& last) {
                        // rfind() with position 0 tests the beginning of the string. After
                        // "download 87%" the end is told as "download done"; after "loader: ..."
                        // the result is "", which observe() does not print.
                        return last.rfind("download ", 0) == 0 ? "download done" : "";
                      },
                      ""});
  watches_.push_back({panel("MessageGO", "MessageGO/txtMessage"), always("message closed"), ""});
  watches_.push_back({panel("messageNoInternet", "messageNoInternet/txtNoInternet"),
                      always("message closed"), ""});
  watches_.push_back({[this] {
                        const engine::GameObject* plane = session_.find("ImageD");
                        if (!plane || !plane->activeInHierarchy()) return std::string();
                        const auto* renderer = plane->getComponent<engine::Renderer>();
                        auto size = WidgetProbe::textureSize(*plane);
                        // The plane counts as showing an image once it has a texture size and its
                        // renderer, if it has one, is enabled. An active plane still without a
                        // texture therefore gives no line.
                        if (!size || (renderer && !renderer->enabled())) return std::string();
                        return "2D image on the logo: " + WidgetProbe::describe(size);
                      },
                      always("2D image gone"), ""});
  watches_.push_back({[this] {
                        if (!visible("standCanvas")) return std::string();
                        const engine::GameObject* img = session_.find("virtualStandImg");
                        auto size = img ? WidgetProbe::spriteSize(*img) : std::nullopt;
                        // An open panel has a line even without a picture, so a picture that
                        // arrives later is a second change and is told with its size.
                        return size ? "stand panel shown: " + WidgetProbe::describe(size) +
                                          " picture"
                                    : std::string("stand panel shown (no picture)");
                      },
                      always("stand panel hidden"), ""});
  watches_.push_back({[this] {
                        if (!visible("screenProducts")) return std::string();
                        const std::string name = oneLine(text("screenProducts/txtProductName"));
                        return "products panel: " + (name.empty() ? "(no product yet)" : name);
                      },
                      always("products panel closed"), ""});

  watches_.push_back({[this] {
                        if (!visible("btnProducts")) return std::string();
                        // With no scene, or no such component in it, the count is 0 and the button
                        // is still reported. As the count is part of the line, a new number prints
                        // it again: "1 product", then "2 products".
                        const auto* actions =
                            session_.runtime().scene()
                                ? session_.runtime().scene()->findFirstComponent<app::Actions>()
                                : nullptr;
                        const int n = actions ? actions->nActions : 0;
                        return "products button shown (" + std::to_string(n) + " product" +
                               (n == 1 ? "" : "s") + ")";
                      },
                      always("products button hidden"), ""});

  // The code scanner and the article card.
  watches_.push_back({[this] { return visible("qrScanner") ? "code scanner on" : ""; },
                      always("code scanner off"), ""});
  watches_.push_back(
      {panel("qrScanner/message", "qrScanner/message/txtMessage"), always("message closed"), ""});
  watches_.push_back({[this] {
                        if (!visible("ContentProduct")) return std::string();
                        const engine::GameObject* img =
                            session_.find("ContentProduct/imageTable/imgNutriTable");
                        auto size = img ? WidgetProbe::spriteSize(*img) : std::nullopt;
                        // The code comes from the scanner's label, which is read whether or not
                        // the scanner is still on screen.
                        const std::string code = oneLine(text("qrScanner/UiText"));
                        // Picture and table are optional parts of one line, so a picture arriving
                        // or the table opening or closing retells the card instead of reporting it
                        // closed.
                        return "article card " + code +
                               (size ? ": picture " + WidgetProbe::describe(size) : "") +
                               (visible("ContentProduct/nutriTable") ? " (table open)" : "");
                      },
                      always("article card closed"), ""});
  watches_.push_back({panel("ContentProduct/message", "ContentProduct/message/txtMessage"),
                      always("message closed"), ""});
  addModelWatches();
}

// "" covers three cases alike: no object at the path, no image widget on it, and a widget without
// a sprite.
std::string Narrator::spriteName(const std::string& path) const {
  const engine::GameObject* o = session_.find(path);
  const auto* image = o ? o->getComponent<engine::Image>() : nullptr;
  return image && image->sprite() ? image->sprite()->name() : "";
}

// For panels whose line does not depend on their content: the text is fixed, so within one scene
// it prints on opening and on closing. `path` is kept as a pointer and must outlive the narrator's
// watches; the two texts are moved in and owned by them.
void Narrator::watchPanel(const char* path, std::string shown, std::string gone) {
  watches_.push_back(
      {[this, path, shown = std::move(shown)] { return visible(path) ? shown : std::string(); },
       always(std::move(gone)), ""});
}

// Runs before addWatches(), which puts the line naming the screen ahead of the lines about what is
// on it.
void Narrator::addShellWatches() {
  watches_.push_back({[this] {
                        // This text is not empty in any scene, so no `gone` function is needed.
                        // After a reload of the same scene it is told again, because observe()
                        // clears the last line.
                        return "screen: " + session_.sceneName() + " (scene " +
                               std::to_string(session_.sceneIndex()) + ")";
                      },
                      nullptr, ""});
  // The start screen.
  watches_.push_back({[this] {
                        // The download watch in addWatches() reads an object called "loader" too;
                        // the scene name limits this line to the start screen.
                        return session_.sceneName() == "start" && visible("loader")
                                   ? std::string("loading the next screen")
                                   : std::string();
                      },
                      nullptr, ""});
  watches_.push_back({[this] {
                        return visible("emercengyMessage")
                                   ? "message: " + oneLine(text("emercengyMessage/txtEmergency"))
                                   : std::string();
                      },
                      always("message closed"), ""});
  // The walkthrough: its page picture and the forward button's label.
  watches_.push_back({[this] {
                        if (!visible("walkTrought")) return std::string();
                        const std::string page = spriteName("walkTrought/imgTuto");
                        // Page picture and button label form one line, so turning a page prints
                        // once even when both change.
                        return "walkthrough: " + (page.empty() ? "(no picture)" : page) +
                               ", button \"" + text("walkTrought/btnNext/txtBtn") + "\"";
                      },
                      always("walkthrough closed"), ""});
  // The menu layer.
  watchPanel("menuContent", "menu open", "menu closed");
  watches_.push_back({[this] {
                        return visible("instructions")
                                   ? "instructions: " + spriteName("instructions/instrImage") +
                                         ", \"" + text("instructions/txtInstructions") + "\""
                                   : std::string();
                      },
                      always("instructions closed"), ""});
  watchPanel("settings", "settings open", "settings closed");
  watchPanel("terminosYCondiciones", "terms and conditions open", "terms and conditions closed");
  watchPanel("questions", "questions open", "questions closed");
  watchPanel("miPerfil", "profile open", "profile closed");
  watches_.push_back({[this] {
                        // One watch covers the three modes, so switching from one to another
                        // prints the new mode alone, with no line for the old one. If several
                        // logos are visible, the first in this order wins.
                        if (visible("qrLogo"))
                          return "scan mode: QR codes (" + text("txtTitle") + ")";
                        if (visible("bcLogo"))
                          return "scan mode: barcodes (" + text("txtTitle") + ")";
                        if (visible("arLogo")) return std::string("scan mode: AR logos");
                        return std::string();
                      },
                      nullptr, ""});
  watches_.push_back({[this] {
                        return visible("borrarCache")
                                   ? "cache screen: " + text("borrarCache/txtCache")
                                   : std::string();
                      },
                      always("cache screen closed"), ""});
  watches_.push_back({[this] {
                        return visible("loaderAnim") ? "loading the AR scanning screen " +
                                                           text("loaderAnim/txtLoader")
                                                     : std::string();
                      },
                      nullptr, ""});
  // The sections menu.
  watches_.push_back({[this] {
                        // The scene has to be tested first: visible() is also false for an object
                        // that does not exist, so without this every other screen lacking a "menu"
                        // would be told as the camera view.
                        if (session_.sceneName() != "sections menu") return std::string();
                        if (!visible("menu")) return std::string("menu hidden: the AR camera view");
                        const std::string logo = spriteName("header/Logo");
                        return "sections menu shown, header logo " + logo;
                      },
                      nullptr, ""});
  watchPanel("actionsMenu", "actions drawer open", "actions drawer closed");
  watchPanel("tarvo", "section Tarvo open", "section Tarvo closed");
  watchPanel("mirel", "section Mirel open", "section Mirel closed");
  watchPanel("quenda", "section Quenda open", "section Quenda closed");
  watchPanel("videoPlayer", "video player shown", "video player hidden");
  watches_.push_back({[this] {
                        if (!visible("videoPlayer/loaderImage")) return std::string();
                        return "video download " + text("videoPlayer/txtDownload");
                      },
                      nullptr, ""});
  watchPanel("manual", "manual open", "manual closed");
  // Prints the same words as the panel at "settings", but watches a different object, so the two
  // are compared separately.
  watchPanel("ajustes", "settings open", "settings closed");
  watchPanel("dudas", "questions open", "questions closed");
  watchPanel("terminos", "terms open", "terms closed");
}

// Going from one text to another prints just the new one; `gone` is asked only when the new text
// is empty. With "spinner on" as the last line and "" now, it prints "spinner off".
void Narrator::observe(Watch& w) {
  std::string now = w.describe();
  if (now == w.last) return;
  if (!now.empty()) {
    line(now);
  } else if (w.gone) {
    if (std::string gone = w.gone(w.last); !gone.empty()) line(gone);
  }
  // Must come after the call to `gone`, which needs the old text. It is also reached when nothing
  // was printed, so a silent disappearance is not examined again on the next look.
  w.last = std::move(now);
}

// Looks at the gesture watches without asking whether fingers are still down. The lines are
// printed at once but reach the listener with the next observe(), which does not repeat them
// because the last texts are already updated.
void Narrator::gestureEnded() {
  for (Watch& w : watches_)
    if (w.betweenGestures) observe(w);
}

void Narrator::observe() {
  // A new screen: what the old one showed went with it, without a line for each.
  const engine::Scene* scene = session_.runtime().scene();
  // Stays empty without a scene or without objects in it. Two empty marks compare equal, so
  // nothing is reset while there is still no scene.
  std::shared_ptr<const void> mark;
  if (scene && !scene->roots().empty()) mark = scene->roots().front();
  // An expired weak pointer locks to null, so a new first object differs from the old one even at
  // the same address. Holding it weakly keeps the old scene from being kept alive by the narrator.
  if (mark != sceneMark_.lock()) {
    sceneMark_ = mark;
    // An emptied last text has two effects: what has vanished compares equal and prints no closing
    // line, and what is on the new screen is told even if its text is the same as before.
    for (Watch& w : watches_) w.last.clear();
  }
  // A watch passed over during a touch keeps its old text, so the whole turn or zoom comes out as
  // one change at the first look without fingers, unless gestureEnded() told it before.
  const bool touching = session_.runtime().touchInput().touchCount() > 0;
  for (Watch& w : watches_)
    if (!w.betweenGestures || !touching) observe(w);
  // The three counters hold how many entries were already told. Entries are told once, in order,
  // on the assumption that the lists only grow.
  const auto& device = session_.device();
  for (; opened_ < device.openedUrls().size(); ++opened_)
    line("browser opened: " + device.openedUrls()[opened_]);
  for (; refused_ < device.refusedUrls().size(); ++refused_)
    line("browser refused (not a web address): " + device.refusedUrls()[refused_]);
  for (; played_ < device.playedVideos().size(); ++played_)
    line("video playing: " + device.playedVideos()[played_]);
  // Swipes the walkthrough recognised.
  const auto& log = engine::Log::instance().lines();
  // A log shorter than the part already read must have been emptied, so reading begins again at
  // its first line.
  if (logLines_ > log.size()) logLines_ = 0;
  for (; logLines_ < log.size(); ++logLines_) {
    const std::string& message = log[logLines_].message;
    // " swipe" is 6 characters long, so the size test asks for something in front of it: "left
    // swipe" is told, " swipe" alone is not.
    if (message.size() > 6 && message.ends_with(" swipe")) line("swipe recognised: " + message);
  }
  // The listener gets references to the narrator's own heading and lines. The lines are cleared
  // right after the call, so it must copy what it wants to keep.
  if (!changes_.empty() && listener_) listener_(heading_, changes_);
  changes_.clear();
}

// Goes straight to the output and not through line(), so the listener is not given inputs as
// changes. std::endl flushes, here and below, so a line can be read as soon as it is written.
void Narrator::input(const std::string& what) {
  out_ << "> " << what << std::endl;
}

// The heading is remembered until the next call and accompanies every set of changes handed to the
// listener in between.
void Narrator::say(const std::string& text) {
  heading_ = text;
  out_ << "\n" << text << std::endl;
}

// Passes through line(), so the remark also reaches the listener with the next observe(), even if
// nothing changed on the screen.
void Narrator::note(const std::string& text) {
  line("(" + text + ")");
}

void Narrator::line(const std::string& text) {
  changes_.push_back(text);
  out_ << "  " << text << std::endl;
}

}  // namespace host
