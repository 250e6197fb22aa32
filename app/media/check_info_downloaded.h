#pragma once
// The product information panel: the card of a scanned article (or logo) with its picture, six
// information tables shown as images (the first is the nutrition table), a more-information link
// for four of them, a panel message and a maximise switch for the table image. It keeps the last
// content record it was handed and fetches what the user asks for through the article-image
// instance of the picture fetch ("Tables" folder, "/ServerMessageTable"), always into the same
// image widget.
//
// A show operation reads its keys before it changes anything: a record that lacks the picture
// or table image asked for (or no record at all yet) shows "Este artículo no esta registrado en
// la base de datos." in the panel message and leaves the card as it was. A table without its
// more-information key has no more-information page.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/json/json_value.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"

namespace app {

class MoreInfo;
class PictureFetch;

class CheckInfoDownloaded : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  // --- fields; scene objects and widgets are set in the scene ---
  ObjectRef nutriTable;  // carries a mask and a layout rectangle
  engine::Ref<engine::Image> imgNutriTable;
  std::shared_ptr<engine::Sprite> imgContent;
  ObjectRef loading;
  engine::Ref<MoreInfo> moreInfo;
  engine::Ref<engine::RectTransform> logoRect;
  ObjectRef imageTable;
  engine::Ref<engine::HorizontalLayoutGroup> horizontalLayoutGroup;
  ObjectRef center;  // carries an image switched with the picture
  bool isMax = false;
  bool clickMax = false;
  ObjectRef Logo;
  ObjectRef logoLoader;
  ObjectRef message;
  engine::Ref<engine::Label> txtMessage;
  ObjectRef scanLine;
  engine::Ref<engine::Label> txtLoading;
  engine::JsonValue itemData;
  std::string dirProd = "Tables";
  std::string previusStandName;

  static constexpr std::string_view kNoContent = "El target no tiene contenido";
  static constexpr std::string_view kNotRegistered =
      "Este artículo no esta registrado en la base de datos.";

  // --- record and message ---
  void ReadJson(const std::string& json);
  void ShowMessage(const std::string& text);
  void CloseMessage();

  // --- closing, picture ---
  void CLoseTables();
  void CLoseTablesContent();
  void HideLogo();
  void ShowLogo();

  // --- the six tables ---
  void ShowTableNutr();
  void ShowTableResp();
  void ShowTableMA();
  void ShowTableIN();
  void ShowTableEM();
  void ShowTableCI();
  bool TableStatus(bool value);
  bool TableStatusResp(bool value);
  bool TableStatusMA(bool value);
  bool TableStatusIN(bool value);
  bool TableStatusEM(bool value);
  bool TableStatusCI(bool value);

  // --- maximising the table image ---
  void MaximizeImageTable();
  bool MaxIt(bool value);

  // --- the article-image fetch ---
  void DownloadProduct(const std::string& url);
  void DownloadOrReproduceImageProduct(const std::string& name, const std::string& url);
  void CheckImageProduct(const std::string& name);
  void ReloadImage(const std::string& name);
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path);

  // Whether the last record read has a "data" object or array (the article is registered).
  bool hasRecordData() const;

  CheckInfoDownloaded();
  ~CheckInfoDownloaded() override;
  std::string typeName() const override { return "CheckInfoDownloaded"; }

 protected:
  void awake() override;

 private:
  engine::Routine CloseMessageRoutine();
  engine::Routine ReloadImageRoutine(std::string name);
  // The status operation of a table: flag false closes the table; true shows the table with the
  // image of `imageKey` and the link of `linkKey` ("" for none).
  bool tableStatus(bool value, std::string_view imageKey, std::string_view linkKey);
  // The text of "data".key; nullopt (after the not-registered message) when there is no record,
  // no such key or no text under it.
  std::optional<std::string> recordText(std::string_view key);
  void ensureFolder() const;
  void makePictureFetch();

  std::unique_ptr<PictureFetch> fetch_;
};

}  // namespace app
