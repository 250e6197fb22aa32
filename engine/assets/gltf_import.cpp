// Reading a glTF binary into a ModelAsset: tinygltf parses (with file access and image decoding
// routed through this file, so nothing outside the bundle is ever read), then every index, range
// and declaration is checked here before it is used.
#include <tiny_gltf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "engine/assets/model_asset.h"
#include "engine/math/matrix4.h"
#include "engine/math/vec_math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

namespace {

// Vertex arrays are copied straight from tightly packed glTF floats.
static_assert(sizeof(Vec3) == 3 * sizeof(float) && std::is_trivially_copyable_v<Vec3>);
// appendUv copies whole runs of texture coordinates with memcpy and relies on this layout.
static_assert(sizeof(Vec2) == 2 * sizeof(float) && std::is_trivially_copyable_v<Vec2>);

// Deeper node trees are refused: every walk over scene objects is recursive.
constexpr int kMaxDepth = 256;

// What one model may take in external files handed to tinygltf and in decoded texture pixels,
// each: a few bytes of JSON naming the same entry a thousand times, or small pictures declaring
// huge sizes, must not take the device's memory.
constexpr std::uint64_t kMaxModelBytes = AssetBundle::kMaxEntryBytes;

// State shared by the tinygltf callbacks, which get it as their user pointer, and afterwards by
// GltfImporter, which takes the decoded images from it. It has to stay alive through both stages.
struct ImportContext {
  // Borrowed from the caller of the import; it may be null or an empty function, and then external
  // files are refused.
  const BundleFileReader* readFile = nullptr;
  std::string error;  // the first refusal of an external file or image
  // Contents by name without a leading "./", filled by fileExists so that readWholeFile need not
  // unpack the entry a second time.
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Indexed by glTF image number; a slot is null when no picture was decoded for it.
  std::vector<std::shared_ptr<Texture>> images;
  std::uint64_t fileBytes = 0;
  std::uint64_t pixelBytes = 0;

  // Keeps the first reason, since later failures are often just consequences of it.
  void refuse(std::string reason) {
    if (error.empty()) error = std::move(reason);
  }
};

// Removes one leading "./", so "./a.bin" and "a.bin" share a cache entry. The bundle's reader
// would refuse the "." piece as a bad name.
std::string withoutDotSlash(const std::string& path) {
  return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

// Finds out whether a file exists by reading it, because the bundle offers no cheaper question,
// and caches the bytes for the read that follows. This callback has no error parameter, so the
// reason is left in the context.
bool fileExists(const std::string& path, void* user) {
  auto* ctx = static_cast<ImportContext*>(user);
  const std::string uri = withoutDotSlash(path);
  if (ctx->files.count(uri)) return true;
  if (!ctx->readFile || !*ctx->readFile) {
    ctx->refuse("it refers to the file \"" + uri + "\"; only files of its bundle are read");
    return false;
  }
  std::string error;
  auto bytes = (*ctx->readFile)(uri, error);
  if (!bytes) {
    ctx->refuse(error);
    return false;
  }
  ctx->files.emplace(uri, std::move(*bytes));
  return true;
}

std::string expandFilePath(const std::string& path, void*) {
  return path;  // no home folders, no environment: the name stays as written
}

// Goes through fileExists first, which fills the cache if needed, so the lookup below finds the
// entry. The name is normalised in the same way in both, otherwise operator[] would silently
// insert an empty file.
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                   void* user) {
  auto* ctx = static_cast<ImportContext*>(user);
  const std::string uri = withoutDotSlash(path);
  if (!fileExists(uri, user)) {
    if (err) *err = ctx->error;
    return false;
  }
  auto& bytes = ctx->files[uri];
  // Counted per read, not per file, because tinygltf receives a fresh copy each time: a 100 MiB
  // entry named three times reaches 300 MiB and is refused on the third read.
  ctx->fileBytes += bytes.size();
  if (ctx->fileBytes > kMaxModelBytes) {
    ctx->refuse("its external files add up to more than " + std::to_string(kMaxModelBytes) +
                " bytes");
    if (err) *err = ctx->error;
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// tinygltf's callback set includes a writer; this one refuses every call, so an import leaves no
// file behind.
bool writeWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&,
                    void*) {
  if (err) *err = "models never write files";
  return false;
}

// Decodes a picture into an engine texture right away. tinygltf gets back only the width and
// height; the pixels stay in the texture, which makeMaterials later picks up by image index.
bool loadImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
               const unsigned char* bytes, int size, void* user) {
  auto* ctx = static_cast<ImportContext*>(user);
  if (index < 0 || size < 0) return false;
  auto texture = Texture::create(1, 1);
  if (!texture->loadImage({bytes, static_cast<std::size_t>(size)})) {
    const std::string reason =
        "image " + std::to_string(index) + " does not decode: " + texture->lastError();
    ctx->refuse(reason);
    if (err) *err += reason;
    return false;
  }
  // The pixel total runs over all images of the model, so many modest pictures are limited just
  // like one huge one.
  ctx->pixelBytes += texture->pixels().size();
  if (ctx->pixelBytes > kMaxModelBytes) {
    const std::string reason =
        "its textures need more than " + std::to_string(kMaxModelBytes) + " bytes of pixels";
    ctx->refuse(reason);
    if (err) *err += reason;
    return false;
  }
  texture->setName(image->name);
  image->width = texture->width();
  image->height = texture->height();
  // Grows the list to fit this index and leaves null slots for images not decoded so far;
  // makeMaterials tests for them.
  if (static_cast<std::size_t>(index) >= ctx->images.size()) ctx->images.resize(index + 1);
  ctx->images[index] = std::move(texture);
  return true;
}

// An accessor's elements, checked against its buffer view and buffer.
struct ElementView {
  // Points into a buffer of the parsed tinygltf model, so it is valid only while that model lives
  // and is unchanged.
  const std::uint8_t* data = nullptr;
  std::size_t count = 0;
  // Bytes from the start of one element to the next; more than the element size when attributes
  // are interleaved.
  std::size_t stride = 0;
  int componentType = 0;
  bool normalized = false;
};

// Gives 0 for a type not listed. view() calls it after matching the accessor against the types its
// caller accepts, all of which are listed here, so its element size is not 0.
std::size_t componentBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

std::size_t typeComponents(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// tinygltf hands an image's buffer view to the image loader without checking that the view lies
// inside its buffer, so image views are checked here, on the document, before tinygltf reads it.
// Returns the reason for refusing, or "" (also when the container or JSON is malformed: tinygltf
// refuses those itself).
std::string imageViewProblem(std::span<const std::uint8_t> glb) {
  // Assembles a little-endian number byte by byte, independent of the host's byte order and
  // alignment. The caller must make sure that at + 3 lies inside the data.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(glb[at]) | static_cast<std::uint32_t>(glb[at + 1]) << 8 |
           static_cast<std::uint32_t>(glb[at + 2]) << 16 |
           static_cast<std::uint32_t>(glb[at + 3]) << 24;
  };
  // The JSON text starts at byte 20, after the 12-byte file header and the 8-byte chunk header,
  // whose length and type are at 12 and 16. The size test comes first because u32 does not check
  // bounds.
  if (glb.size() < 20 || u32(0) != 0x46546C67 || u32(16) != 0x4E4F534A) return "";
  const std::uint32_t jsonLength = u32(12);
  // Compared by subtraction, which cannot wrap as the size is at least 20 here; adding 20 to a
  // huge 32-bit length could.
  if (jsonLength > glb.size() - 20) return "";
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so leaves by the next line.
  const auto doc =
      nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength, nullptr, false);
  if (!doc.is_object() || !doc.contains("images") || !doc["images"].is_array()) return "";
  const auto& views = doc.value("bufferViews", nlohmann::json::array());
  const auto& buffers = doc.value("buffers", nlohmann::json::array());
  // An absent key gives the fallback. A value that is not an unsigned integer, such as -1, 1.5 or
  // a string, gives the largest number, so a bad index fails its range test instead of being
  // converted.
  auto count = [](const nlohmann::json& v, const char* key, std::uint64_t fallback) {
    if (!v.contains(key)) return fallback;
    const auto& n = v[key];
    return n.is_number_unsigned() ? n.get<std::uint64_t>() : ~std::uint64_t{0};
  };
  for (std::size_t i = 0; i < doc["images"].size(); ++i) {
    const auto& image = doc["images"][i];
    if (!image.is_object() || !image.contains("bufferView")) continue;
    const std::string what = "image " + std::to_string(i);
    const std::uint64_t v = count(image, "bufferView", 0);
    if (!views.is_array() || v >= views.size() || !views[v].is_object())
      return what + " uses a buffer view that does not exist";
    const auto& view = views[v];
    // The fallback is the largest number, so a view that names no buffer is refused rather than
    // taken to mean buffer 0.
    const std::uint64_t b = count(view, "buffer", ~std::uint64_t{0});
    if (!buffers.is_array() || b >= buffers.size() || !buffers[b].is_object())
      return what + " uses a buffer that does not exist";
    const std::uint64_t offset = count(view, "byteOffset", 0);
    const std::uint64_t length = count(view, "byteLength", 0);
    const std::uint64_t bufferLength = count(buffers[b], "byteLength", 0);
    // The remaining space is computed only after the offset is known to fit, so the subtraction
    // cannot wrap. In a buffer of 100 bytes, offset 90 leaves 10, and a length of 20 is refused.
    if (length == 0 || length == ~std::uint64_t{0} || offset > bufferLength ||
        length > bufferLength - offset)
      return what + ": its buffer view lies outside its buffer";
  }
  return "";
}

}  // namespace

// Converts a parsed glTF model into the parts of a ModelAsset. Accessor reads go through view(),
// which checks bounds once per accessor, and the make methods build on one another's tables in the
// order set by run(). A problem throws through refuse(), and GltfImport::read turns that into an
// error text and a null result. One importer serves one run, since its tables are not cleared.
class GltfImporter {
 public:
  GltfImporter(const tinygltf::Model& gltf, ImportContext& ctx) : gltf_(gltf), ctx_(ctx) {}

  void run(ModelAsset& asset, std::string_view assetName);

 private:
  // Never returns, so code after a failed check can use the index or value without an else branch.
  [[noreturn]] void refuse(const std::string& reason) { throw std::runtime_error(reason); }

  ElementView view(int accessorIndex, int type, std::initializer_list<int> componentTypes,
                   const std::string& what);
  std::vector<Vec3> readVec3(int accessor, const std::string& what);
  std::size_t appendVec3(int accessor, const std::string& what, std::vector<Vec3>& out);
  std::size_t appendUv(int accessor, const std::string& what, std::vector<Vec2>& out);
  std::vector<float> readScalars(int accessor, const std::string& what);
  std::vector<std::uint32_t> readIndices(int accessor, std::size_t vertexCount,
                                         const std::string& what);
  std::vector<Quaternion> readRotations(int accessor, const std::string& what);

  void makeMaterials(ModelAsset& asset);
  void makeMeshes(ModelAsset& asset);
  ModelNode makeNode(int index, std::vector<std::size_t>& path, int depth);
  void makeClips(ModelAsset& asset);
  std::optional<ColliderDeclaration> colliderOf(const tinygltf::Value& extras, int node);
  std::optional<AnimatorDeclaration> animatorOf(const tinygltf::Value& extras, int node);

  // Both references are borrowed and must outlive the importer.
  const tinygltf::Model& gltf_;
  ImportContext& ctx_;
  std::vector<std::shared_ptr<Material>> materials_;  // by glTF material
  // Made when the first primitive without a material needs it, then shared by all such primitives
  // of the model.
  std::shared_ptr<Material> defaultMaterial_;
  std::vector<int> nodeSeen_;                          // 0 unseen, 1 placed
  std::map<int, std::vector<std::size_t>> nodePaths_;  // node → child indices from the root
};

// Checks the chain from accessor to buffer view to buffer, then the element range, before forming
// a pointer. Callers may read count elements at stride steps without further bounds checks. The
// text in what says who asked and starts each error message.
ElementView GltfImporter::view(int accessorIndex, int type,
                               std::initializer_list<int> componentTypes, const std::string& what) {
  if (accessorIndex < 0 || static_cast<std::size_t>(accessorIndex) >= gltf_.accessors.size())
    refuse(what + " uses accessor " + std::to_string(accessorIndex) + ", which does not exist");
  const tinygltf::Accessor& a = gltf_.accessors[accessorIndex];
  const std::string name = what + " (accessor " + std::to_string(accessorIndex) + ")";
  // A sparse accessor replaces some elements from separate data; reading just its base data would
  // give wrong values, so it is refused.
  if (a.sparse.isSparse) refuse(name + " is sparse, which models may not use");
  if (a.type != type) refuse(name + " has the wrong element type");
  if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) ==
      componentTypes.end())
    refuse(name + " has the wrong component type");
  if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= gltf_.bufferViews.size())
    refuse(name + " has no buffer view in range");
  const tinygltf::BufferView& bv = gltf_.bufferViews[a.bufferView];
  if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= gltf_.buffers.size())
    refuse(name + " has no buffer in range");
  const auto& buffer = gltf_.buffers[bv.buffer].data;
  const std::size_t elementSize = componentBytes(a.componentType) * typeComponents(a.type);
  // A byteStride of 0 means tightly packed, so the element size is used.
  const std::size_t stride = bv.byteStride ? bv.byteStride : elementSize;
  if (stride < elementSize) refuse(name + " has a stride smaller than its elements");
  // This tests against the bytes really loaded, not the length the JSON declares for the buffer.
  if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
    refuse(name + ": its buffer view lies outside its buffer");
  if (a.count > 0) {
    // The last element needs only its own size, not a full stride. With offset 4, stride 12, size
    // 12 and a view of 100 bytes, 8 elements need exactly 100 and pass; 9 need 112 and are
    // refused. This sum may wrap for a huge count, but the tests before its use below rule that
    // case out first.
    const std::size_t need = a.byteOffset + (a.count - 1) * stride + elementSize;
    // Overflow-safe form of byteOffset + (count − 1) · stride + size ≤ byteLength.
    if (a.byteOffset > bv.byteLength || (a.count - 1) > (bv.byteLength - a.byteOffset) / stride ||
        need > bv.byteLength)
      refuse(name + " reaches outside its buffer view");
  }
  ElementView v;
  v.data = buffer.data() + bv.byteOffset + a.byteOffset;
  v.count = a.count;
  v.stride = stride;
  v.componentType = a.componentType;
  v.normalized = a.normalized;
  return v;
}

namespace {

// Copies through memcpy because the data is raw bytes that need not be aligned for a float.
float readFloat(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// A normalised integer component as 0 … 1 (unsigned) or a float as is.
float readComponent(const ElementView& v, const std::uint8_t* p) {
  // The component type alone picks the scale: byte 51 gives 0.2, and 255 or 65535 gives 1.
  switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return *p / 255.0f;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t s;
      std::memcpy(&s, p, 2);
      return s / 65535.0f;
    }
    default:
      return readFloat(p);
  }
}

}  // namespace

// Appends rather than replaces, so several primitives can share one vertex array. Returns the
// number added, which makeMeshes compares with the count of positions.
std::size_t GltfImporter::appendVec3(int accessor, const std::string& what,
                                     std::vector<Vec3>& out) {
  const ElementView v = view(accessor, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
  const std::size_t first = out.size();
  out.resize(first + v.count);
  if (v.stride == sizeof(Vec3)) {
    std::memcpy(out.data() + first, v.data, v.count * sizeof(Vec3));  // tightly packed floats
  } else {
    // Interleaved data is gathered one element at a time, as the bytes between elements belong to
    // other attributes.
    for (std::size_t i = 0; i < v.count; ++i) {
      const std::uint8_t* p = v.data + i * v.stride;
      out[first + i] = {readFloat(p), readFloat(p + 4), readFloat(p + 8)};
    }
  }
  return v.count;
}

std::vector<Vec3> GltfImporter::readVec3(int accessor, const std::string& what) {
  std::vector<Vec3> out;
  appendVec3(accessor, what, out);
  return out;
}

std::size_t GltfImporter::appendUv(int accessor, const std::string& what, std::vector<Vec2>& out) {
  const ElementView v = view(accessor, TINYGLTF_TYPE_VEC2,
                             {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                             what);
  // The second coordinate follows the first by one component: 1, 2 or 4 bytes depending on the
  // type.
  const std::size_t size = componentBytes(v.componentType);
  const std::size_t first = out.size();
  out.resize(first + v.count);
  // Integer coordinates need scaling, so the block copy is limited to packed floats.
  if (v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && v.stride == sizeof(Vec2)) {
    std::memcpy(out.data() + first, v.data, v.count * sizeof(Vec2));
  } else {
    for (std::size_t i = 0; i < v.count; ++i) {
      const std::uint8_t* p = v.data + i * v.stride;
      out[first + i] = {readComponent(v, p), readComponent(v, p + size)};
    }
  }
  return v.count;
}

std::vector<float> GltfImporter::readScalars(int accessor, const std::string& what) {
  const ElementView v = view(accessor, TINYGLTF_TYPE_SCALAR, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
  std::vector<float> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) out[i] = readFloat(v.data + i * v.stride);
  return out;
}

// Reorders each quaternion for the engine's constructor, which takes w first, and normalises it,
// since stored values may be slightly off unit length.
std::vector<Quaternion> GltfImporter::readRotations(int accessor, const std::string& what) {
  const ElementView v = view(accessor, TINYGLTF_TYPE_VEC4, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
  std::vector<Quaternion> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) {
    const std::uint8_t* p = v.data + i * v.stride;
    // glTF stores x, y, z, w.
    out[i] = Quaternion{readFloat(p + 12), readFloat(p), readFloat(p + 4), readFloat(p + 8)}
                 .normalized();
  }
  return out;
}

// Widens 8-, 16- and 32-bit indices to 32 bits. The results are relative to the primitive's own
// vertices; makeMeshes shifts them into the shared array afterwards.
std::vector<std::uint32_t> GltfImporter::readIndices(int accessor, std::size_t vertexCount,
                                                     const std::string& what) {
  const ElementView v =
      view(accessor, TINYGLTF_TYPE_SCALAR,
           {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
           what);
  std::vector<std::uint32_t> out(v.count);
  for (std::size_t i = 0; i < v.count; ++i) {
    const std::uint8_t* p = v.data + i * v.stride;
    std::uint32_t index = 0;
    if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
      index = *p;
    } else if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      std::uint16_t s;
      std::memcpy(&s, p, 2);
      index = s;
    } else {
      std::memcpy(&index, p, 4);
    }
    // addComputedNormals indexes its arrays with these values unchecked, so an index equal to or
    // above the vertex count must stop here.
    if (index >= vertexCount)
      refuse(what + " holds the index " + std::to_string(index) + " of only " +
             std::to_string(vertexCount) + " vertices");
    out[i] = index;
  }
  return out;
}

// Adds one entry to materials_ per glTF material, in order, so a primitive's material number is a
// direct index. A broken texture reference refuses the model even if no primitive uses that
// material.
void GltfImporter::makeMaterials(ModelAsset& asset) {
  asset.textures_.clear();
  // The asset's texture list skips null slots, so its positions may differ from glTF image
  // numbers; the lookups below use ctx_.images instead.
  for (const auto& image : ctx_.images)
    if (image) asset.textures_.push_back(image);
  for (std::size_t i = 0; i < gltf_.materials.size(); ++i) {
    const tinygltf::Material& m = gltf_.materials[i];
    auto material = Material::create(m.name.empty() ? "material " + std::to_string(i) : m.name);
    const auto& f = m.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4)
      material->setColor({static_cast<float>(f[0]), static_cast<float>(f[1]),
                          static_cast<float>(f[2]), static_cast<float>(f[3])});
    const int t = m.pbrMetallicRoughness.baseColorTexture.index;
    if (t >= 0) {
      if (static_cast<std::size_t>(t) >= gltf_.textures.size())
        refuse("material " + std::to_string(i) + " uses texture " + std::to_string(t) +
               ", which does not exist");
      // A material names a texture and the texture names an image, so two indices are checked
      // before the picture is reached.
      const int source = gltf_.textures[t].source;
      if (source < 0 || static_cast<std::size_t>(source) >= gltf_.images.size())
        refuse("texture " + std::to_string(t) + " has no image in range");
      // An image can be declared without a decoded picture, which leaves a null slot or a list
      // that is too short.
      if (static_cast<std::size_t>(source) >= ctx_.images.size() || !ctx_.images[source])
        refuse("image " + std::to_string(source) + " has no picture");
      material->setMainTexture(ctx_.images[source]);
    }
    materials_.push_back(std::move(material));
  }
}

namespace {

// Smooth normals from the triangles, for primitives that come without.
void addComputedNormals(std::vector<Vec3>& normals, const std::vector<Vec3>& positions,
                        std::size_t firstVertex, const std::vector<std::uint32_t>& indices) {
  // One sum per vertex of this primitive only: the indices count from firstVertex, while positions
  // also holds earlier primitives.
  std::vector<Vec3> sum(positions.size() - firstVertex);
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    // The cross product is left at full length, twice the triangle's area, so large triangles
    // weigh more in the shared normal. Vertices that triangles do not share, as in a primitive
    // without indices, get the plain face normal.
    const Vec3 n = cross(positions[firstVertex + b] - positions[firstVertex + a],
                         positions[firstVertex + c] - positions[firstVertex + a]);
    sum[a] += n;
    sum[b] += n;
    sum[c] += n;
  }
  for (const Vec3& n : sum) normals.push_back(normalized(n));
}

}  // namespace

// Merges the triangle primitives of a glTF mesh into one Mesh, with one submesh and one material
// each, in the same order. After each primitive, positions, normals and uv0 have equal length; the
// next one relies on that, because it appends to all three.
void GltfImporter::makeMeshes(ModelAsset& asset) {
  for (std::size_t mi = 0; mi < gltf_.meshes.size(); ++mi) {
    const tinygltf::Mesh& gm = gltf_.meshes[mi];
    auto mesh = std::make_shared<Mesh>(gm.name.empty() ? "mesh " + std::to_string(mi) : gm.name);
    std::vector<std::shared_ptr<Material>> materials;
    for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
      const tinygltf::Primitive& p = gm.primitives[pi];
      const std::string what = "mesh " + std::to_string(mi) + " primitive " + std::to_string(pi);
      if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) continue;  // points, lines: not drawn
      const auto pos = p.attributes.find("POSITION");
      if (pos == p.attributes.end()) refuse(what + " has no POSITION");
      // Taken before appending: it is where this primitive's vertices start in the merged arrays.
      const std::size_t first = mesh->positions.size();
      const std::size_t count = appendVec3(pos->second, what + " POSITION", mesh->positions);
      // Indices are 32 bits wide, so the merged vertex count must fit before the offset is added
      // to them.
      if (mesh->positions.size() > std::numeric_limits<std::uint32_t>::max())
        refuse(what + " has too many vertices");
      std::vector<std::uint32_t> indices;
      if (p.indices >= 0) {
        indices = readIndices(p.indices, count, what + " indices");
      } else {
        // Without an index accessor the vertices are used in stored order, so 6 vertices become
        // the indices 0 to 5, two triangles.
        indices.resize(count);
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
      }
      if (indices.size() % 3 != 0) refuse(what + " has an index count that is not triangles");
      if (auto n = p.attributes.find("NORMAL"); n != p.attributes.end()) {
        if (appendVec3(n->second, what + " NORMAL", mesh->normals) != count)
          refuse(what + " NORMAL count differs from POSITION");
      } else {
        // Has to run before the indices are shifted by first, as it adds that offset itself.
        addComputedNormals(mesh->normals, mesh->positions, first, indices);
      }
      if (auto uv = p.attributes.find("TEXCOORD_0"); uv != p.attributes.end()) {
        if (appendUv(uv->second, what + " TEXCOORD_0", mesh->uv0) != count)
          refuse(what + " TEXCOORD_0 count differs from POSITION");
      } else {
        // Fills in default coordinates so that a later primitive's own coordinates still line up
        // with its positions.
        mesh->uv0.resize(mesh->positions.size());
      }
      SubMesh sub;
      sub.firstIndex = static_cast<std::uint32_t>(mesh->indices.size());
      sub.indexCount = static_cast<std::uint32_t>(indices.size());
      // Shifts the local indices into the merged array: with 100 vertices already present, index 3
      // becomes 103.
      for (std::uint32_t& i : indices) i += static_cast<std::uint32_t>(first);
      mesh->indices.insert(mesh->indices.end(), indices.begin(), indices.end());
      mesh->subMeshes.push_back(sub);
      if (p.material >= 0) {
        if (static_cast<std::size_t>(p.material) >= materials_.size())
          refuse(what + " uses material " + std::to_string(p.material) + ", which does not exist");
        materials.push_back(materials_[p.material]);
      } else {
        if (!defaultMaterial_) defaultMaterial_ = Material::create("Default-Material");
        materials.push_back(defaultMaterial_);
      }
    }
    // A mesh is added even if all its primitives were skipped, so node mesh numbers stay valid as
    // indices into meshes_ and meshMaterials_.
    asset.meshes_.push_back(std::move(mesh));
    asset.meshMaterials_.push_back(std::move(materials));
  }
}

namespace {

// Writes to out only after all three numbers were read, so a failure leaves the previous value in
// place.
bool readVec3Value(const tinygltf::Value& v, Vec3& out) {
  if (!v.IsArray() || v.ArrayLen() != 3) return false;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    if (!v.Get(i).IsNumber()) return false;
    c[i] = static_cast<float>(v.Get(i).GetNumberAsDouble());
  }
  out = {c[0], c[1], c[2]};
  return true;
}

}  // namespace

// Gives nothing when the node declares no collider, but refuses the model when a declaration is
// malformed. Optional fields that are absent keep the defaults of ColliderDeclaration; "size" is
// read for boxes only and "radius" for spheres only.
std::optional<ColliderDeclaration> GltfImporter::colliderOf(const tinygltf::Value& extras,
                                                            int node) {
  if (!extras.IsObject() || !extras.Has("collider")) return std::nullopt;
  const std::string where = "node " + std::to_string(node) + " extras \"collider\"";
  const tinygltf::Value& c = extras.Get("collider");
  if (!c.IsObject() || !c.Has("type") || !c.Get("type").IsString())
    refuse(where + " must be an object with a \"type\"");
  ColliderDeclaration d;
  const std::string type = c.Get("type").Get<std::string>();
  if (type == "box")
    d.type = ColliderDeclaration::Type::Box;
  else if (type == "sphere")
    d.type = ColliderDeclaration::Type::Sphere;
  else if (type == "mesh")
    d.type = ColliderDeclaration::Type::Mesh;
  else
    refuse(where + " has the unknown type \"" + type + "\" (box, sphere or mesh)");
  if (c.Has("center") && !readVec3Value(c.Get("center"), d.center))
    refuse(where + " \"center\" must be [x, y, z]");
  if (d.type == ColliderDeclaration::Type::Box && c.Has("size") &&
      !readVec3Value(c.Get("size"), d.size))
    refuse(where + " \"size\" must be [x, y, z]");
  if (d.type == ColliderDeclaration::Type::Sphere && c.Has("radius")) {
    if (!c.Get("radius").IsNumber()) refuse(where + " \"radius\" must be a number");
    d.radius = static_cast<float>(c.Get("radius").GetNumberAsDouble());
  }
  // A mesh collider takes its shape from the node's own mesh. The node number was already checked
  // by makeNode.
  if (d.type == ColliderDeclaration::Type::Mesh && gltf_.nodes[node].mesh < 0)
    refuse(where + " is a mesh collider on a node without a mesh");
  return d;
}

// Reads the parameter name and an optional map from integer values, written as JSON keys, to
// animation names. The names are checked against the file's animations here, so a misspelt one
// fails the load rather than surfacing at play time.
std::optional<AnimatorDeclaration> GltfImporter::animatorOf(const tinygltf::Value& extras,
                                                            int node) {
  if (!extras.IsObject() || !extras.Has("animator")) return std::nullopt;
  const std::string where = "node " + std::to_string(node) + " extras \"animator\"";
  const tinygltf::Value& a = extras.Get("animator");
  if (!a.IsObject() || !a.Has("parameter") || !a.Get("parameter").IsString())
    refuse(where + " must be an object with a \"parameter\" name");
  AnimatorDeclaration d;
  d.parameter = a.Get("parameter").Get<std::string>();
  if (a.Has("clips")) {
    const tinygltf::Value& clips = a.Get("clips");
    if (!clips.IsObject()) refuse(where + " \"clips\" must be an object");
    for (const std::string& key : clips.Keys()) {
      int value = 0;
      const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
      // The whole key must be consumed: "12" and "-1" pass, while "1a", "+1", " 1" and numbers too
      // large for int are refused.
      if (ec != std::errc() || end != key.data() + key.size())
        refuse(where + " clip key \"" + key + "\" is not an integer");
      const tinygltf::Value& clipName = clips.Get(key);
      if (!clipName.IsString()) refuse(where + " clip \"" + key + "\" must name an animation");
      const std::string name = clipName.Get<std::string>();
      const bool exists = std::any_of(gltf_.animations.begin(), gltf_.animations.end(),
                                      [&](const auto& an) { return an.name == name; });
      if (!exists) refuse(where + " clip \"" + key + "\" names \"" + name + "\", no animation");
      d.clips.emplace_back(value, name);
    }
  }
  return d;
}

// Builds a node and, by recursion, everything below it. The path holds the child positions that
// lead here from the asset's root and is restored before returning, so siblings see the same
// prefix.
ModelNode GltfImporter::makeNode(int index, std::vector<std::size_t>& path, int depth) {
  if (index < 0 || static_cast<std::size_t>(index) >= gltf_.nodes.size())
    refuse("node " + std::to_string(index) + " does not exist");
  if (depth > kMaxDepth) refuse("nodes are nested deeper than " + std::to_string(kMaxDepth));
  if (nodeSeen_[index])
    refuse("node " + std::to_string(index) + " appears twice in the tree (a cycle or two parents)");
  // The mark is never taken back, so a node reached again is refused whether it is its own
  // ancestor or has two parents. It is set before the children are visited, which is what stops a
  // cycle.
  nodeSeen_[index] = 1;
  // makeClips needs this path to find its targets: the second child of the root's first child is
  // stored as {0, 1}.
  nodePaths_[index] = path;
  const tinygltf::Node& n = gltf_.nodes[index];
  ModelNode out;
  out.name = n.name;
  // A matrix takes precedence and is split into position, rotation and scale; the separate fields
  // are read only without one.
  if (n.matrix.size() == 16) {
    float values[16];
    for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(n.matrix[i]);
    decompose(Matrix4::fromColumnMajor(values), out.position, out.rotation, out.scale);
  } else {
    if (n.translation.size() == 3)
      out.position = {static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                      static_cast<float>(n.translation[2])};
    if (n.rotation.size() == 4)
      out.rotation =
          Quaternion{static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                     static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])}
              .normalized();
    if (n.scale.size() == 3)
      out.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                   static_cast<float>(n.scale[2])};
  }
  if (n.mesh >= 0) {
    if (static_cast<std::size_t>(n.mesh) >= gltf_.meshes.size())
      refuse("node " + std::to_string(index) + " uses mesh " + std::to_string(n.mesh) +
             ", which does not exist");
    out.mesh = n.mesh;
  }
  // Runs after the mesh number was checked, as a mesh collider depends on the node having one.
  out.collider = colliderOf(n.extras, index);
  out.animator = animatorOf(n.extras, index);
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    path.push_back(i);
    out.children.push_back(makeNode(n.children[i], path, depth + 1));
    path.pop_back();
  }
  return out;
}

// Turns the glTF animations into clips whose channels find their target by path instead of node
// number. It needs the paths that makeNode records, so it must run after the node tree is built.
void GltfImporter::makeClips(ModelAsset& asset) {
  for (std::size_t ai = 0; ai < gltf_.animations.size(); ++ai) {
    const tinygltf::Animation& ga = gltf_.animations[ai];
    auto clip = std::make_shared<AnimationClip>(ga.name);
    for (std::size_t ci = 0; ci < ga.channels.size(); ++ci) {
      const tinygltf::AnimationChannel& gc = ga.channels[ci];
      const std::string what = "animation " + std::to_string(ai) + " channel " + std::to_string(ci);
      if (gc.target_path == "weights") continue;  // morph targets are not kept
      AnimationChannel channel;
      if (gc.target_path == "translation")
        channel.path = ChannelPath::Translation;
      else if (gc.target_path == "rotation")
        channel.path = ChannelPath::Rotation;
      else if (gc.target_path == "scale")
        channel.path = ChannelPath::Scale;
      else
        refuse(what + " animates the unknown path \"" + gc.target_path + "\"");
      // Node and sampler numbers are checked before the channel can be skipped below, so a bad
      // reference is refused even for a node outside the scene.
      if (gc.target_node < 0 || static_cast<std::size_t>(gc.target_node) >= gltf_.nodes.size())
        refuse(what + " targets node " + std::to_string(gc.target_node) + ", which does not exist");
      if (gc.sampler < 0 || static_cast<std::size_t>(gc.sampler) >= ga.samplers.size())
        refuse(what + " uses sampler " + std::to_string(gc.sampler) + ", which does not exist");
      const auto path = nodePaths_.find(gc.target_node);
      if (path == nodePaths_.end()) continue;  // a node outside the scene: nothing to move
      channel.target = path->second;
      const tinygltf::AnimationSampler& s = ga.samplers[gc.sampler];
      const bool cubic = s.interpolation == "CUBICSPLINE";
      // Cubic curves are played as linear ones between their key values; the tangents are dropped
      // further down.
      channel.interpolation =
          s.interpolation == "STEP" ? Interpolation::Step : Interpolation::Linear;
      channel.times = readScalars(s.input, what + " input");
      // Times may repeat but must not go backwards, and NaN is refused explicitly because it would
      // pass the comparison with its neighbour.
      for (std::size_t i = 0; i < channel.times.size(); ++i)
        if (!std::isfinite(channel.times[i]) || (i > 0 && channel.times[i] < channel.times[i - 1]))
          refuse(what + " has key times that do not increase");
      const std::size_t keys = channel.times.size();
      // The middle element of each group is the value. For two cubic keys the output holds 6
      // elements and perKey / 2 is 1, so elements 1 and 4 are kept; otherwise the offset is 0 and
      // each element is taken.
      const std::size_t perKey = cubic ? 3 : 1;  // in-tangent, value, out-tangent
      if (channel.path == ChannelPath::Rotation) {
        auto values = readRotations(s.output, what + " output");
        // The count must match exactly, which also keeps the index in the loop below inside the
        // array.
        if (values.size() != keys * perKey) refuse(what + " has a key count that differs");
        for (std::size_t k = 0; k < keys; ++k)
          channel.rotations.push_back(values[k * perKey + perKey / 2]);
      } else {
        auto values = readVec3(s.output, what + " output");
        if (values.size() != keys * perKey) refuse(what + " has a key count that differs");
        for (std::size_t k = 0; k < keys; ++k)
          channel.vectors.push_back(values[k * perKey + perKey / 2]);
      }
      clip->channels.push_back(std::move(channel));
    }
    asset.clips_.push_back(std::move(clip));
  }
}

// The order matters: meshes look up materials, nodes refer to meshes, and clips need the node
// paths. nodeSeen_ must have one entry per node before makeNode indexes it.
void GltfImporter::run(ModelAsset& asset, std::string_view assetName) {
  makeMaterials(asset);
  makeMeshes(asset);
  nodeSeen_.assign(gltf_.nodes.size(), 0);
  std::vector<int> roots;
  if (!gltf_.scenes.empty()) {
    // Without a declared default, the first scene is used.
    const int scene = gltf_.defaultScene >= 0 ? gltf_.defaultScene : 0;
    if (static_cast<std::size_t>(scene) >= gltf_.scenes.size())
      refuse("the default scene " + std::to_string(scene) + " does not exist");
    roots = gltf_.scenes[scene].nodes;
  } else {
    // No scene: the nodes that no node lists as a child, in order.
    std::set<int> children;
    // Child numbers are only collected here, not checked; makeNode refuses those out of range once
    // it reaches them.
    for (const auto& n : gltf_.nodes) children.insert(n.children.begin(), n.children.end());
    for (int i = 0; i < static_cast<int>(gltf_.nodes.size()); ++i)
      if (!children.count(i)) roots.push_back(i);
  }
  std::vector<std::size_t> path;
  // A single root node becomes the asset's root itself and has an empty path. Otherwise a root is
  // made up to hold them all, paths start with the root's position, and depth starts at 1.
  if (roots.size() == 1) {
    asset.root_ = makeNode(roots.front(), path, 0);
  } else {
    const std::string_view file = assetName.substr(assetName.rfind('/') + 1);
    // The made-up root is named after the file up to its first dot: "assets/robot.prefab.glb"
    // gives "robot". Without a slash, npos + 1 wraps to 0 and the whole name is searched.
    asset.root_.name = std::string(file.substr(0, file.find('.')));
    for (std::size_t i = 0; i < roots.size(); ++i) {
      path.push_back(i);
      asset.root_.children.push_back(makeNode(roots[i], path, 1));
      path.pop_back();
    }
  }
  makeClips(asset);
}

// Runs the import in stages: check the image views, let tinygltf parse through the callbacks
// above, then convert with GltfImporter. Each stage can fail with its own reason; exceptions
// derived from std::exception in the last two become a null result.
class GltfImport {
 public:
  static std::shared_ptr<ModelAsset> read(std::string name, std::span<const std::uint8_t> glb,
                                          const BundleFileReader& readFile, std::string& error) {
    // This limit also guarantees that the size fits the unsigned int passed to tinygltf below.
    if (glb.size() > AssetBundle::kMaxEntryBytes) {
      error = "the model is larger than " + std::to_string(AssetBundle::kMaxEntryBytes) + " bytes";
      return nullptr;
    }
    // Must come before the parse, since tinygltf calls the image loader while it reads the
    // document.
    if (std::string problem = imageViewProblem(glb); !problem.empty()) {
      error = problem;
      return nullptr;
    }
    ImportContext ctx;
    ctx.readFile = &readFile;
    tinygltf::TinyGLTF loader;
    // The callbacks get a pointer to the local context, which outlives both the loader and the
    // parse.
    loader.SetFsCallbacks({&fileExists, &expandFilePath, &readWholeFile, &writeWholeFile, &ctx});
    loader.SetImageLoader(&loadImage, &ctx);
    tinygltf::Model gltf;
    std::string err, warn;
    bool ok = false;
    try {
      ok = loader.LoadBinaryFromMemory(&gltf, &err, &warn, glb.data(),
                                       static_cast<unsigned int>(glb.size()), "");
    } catch (const std::exception& e) {  // tinygltf indexes some arrays with at()
      err = e.what();
    }
    // Looked at before ok: a refusal noted by a callback ends the import even if tinygltf reports
    // success, and its reason is more exact than the parser's message.
    if (!ctx.error.empty()) {
      error = ctx.error;
      return nullptr;
    }
    if (!ok) {
      while (!err.empty() && err.back() == '\n') err.pop_back();
      error = "not a glTF binary: " + (err.empty() ? std::string("unreadable") : err);
      return nullptr;
    }
    std::shared_ptr<ModelAsset> asset(new ModelAsset(name));
    // A refusal halfway leaves the asset partly filled, but this is its only owner, so returning
    // null destroys it.
    try {
      GltfImporter(gltf, ctx).run(*asset, name);
    } catch (const std::exception& e) {
      error = e.what();
      return nullptr;
    }
    return asset;
  }
};

std::shared_ptr<ModelAsset> ModelAsset::fromGlb(std::string name, std::span<const std::uint8_t> glb,
                                                const BundleFileReader& readFile,
                                                std::string& error) {
  return GltfImport::read(std::move(name), glb, readFile, error);
}

}  // namespace engine
