#include "host/narrator.h"

#include <ostream>

#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "host/app_session.h"
#include "host/widget_probe.h"

namespace host {

namespace {

// Multi-line label text on one line.
std::string oneLine(std::string text) {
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

}  // namespace

Narrator::Narrator(AppSession& session, std::ostream& out) : session_(session), out_(out) {
  addWatches();
}

bool Narrator::visible(const std::string& path) const {
  const engine::GameObject* o = session_.find(path);
  return o && o->activeInHierarchy();
}

std::string Narrator::text(const std::string& path) const {
  const engine::GameObject* o = session_.find(path);
  return o ? WidgetProbe::labelText(*o).value_or("") : "";
}

void Narrator::addWatches() {
  auto panel = [this](const char* path, const char* label) {
    return [this, path, label] {
      return visible(path) ? "message: " + oneLine(text(label)) : std::string();
    };
  };
  watches_.push_back({[this] {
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
                        if (!size || (renderer && !renderer->enabled())) return std::string();
                        return "2D image on the logo: " + WidgetProbe::describe(size);
                      },
                      always("2D image gone"), ""});
  watches_.push_back({[this] {
                        if (!visible("standCanvas")) return std::string();
                        const engine::GameObject* img = session_.find("virtualStandImg");
                        auto size = img ? WidgetProbe::spriteSize(*img) : std::nullopt;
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
}

void Narrator::observe() {
  for (Watch& w : watches_) {
    std::string now = w.describe();
    if (now == w.last) continue;
    if (!now.empty()) {
      line(now);
    } else if (w.gone) {
      if (std::string gone = w.gone(w.last); !gone.empty()) line(gone);
    }
    w.last = std::move(now);
  }
  const auto& device = session_.device();
  for (; opened_ < device.openedUrls().size(); ++opened_)
    line("browser opened: " + device.openedUrls()[opened_]);
  for (; refused_ < device.refusedUrls().size(); ++refused_)
    line("browser refused (not a web address): " + device.refusedUrls()[refused_]);
  if (!changes_.empty() && listener_) listener_(heading_, changes_);
  changes_.clear();
}

void Narrator::input(const std::string& what) {
  out_ << "> " << what << std::endl;
}

void Narrator::say(const std::string& text) {
  heading_ = text;
  out_ << "\n" << text << std::endl;
}

void Narrator::note(const std::string& text) {
  line("(" + text + ")");
}

void Narrator::line(const std::string& text) {
  changes_.push_back(text);
  out_ << "  " << text << std::endl;
}

}  // namespace host
