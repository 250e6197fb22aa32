/*
 * Builds glTF 2.0 models and zip archives in memory. A model grows in two places: addBufferView
 * appends raw bytes to bin_, and json_ describes them through accessors, which meshes and
 * animations refer to by index. The add methods for nodes, meshes, materials and animations return
 * the index of what they appended, and nothing is removed, so an index stays good. glb sets the
 * final buffer length in a copy of the document and glbOf packs it with the bytes. zipArchive and
 * bytesOf work without the builder.
 */
#include "tests/support/gltf_builder.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

namespace testsupport {

using engine::Vec2;
using engine::Vec3;
using Json = nlohmann::json;

// Starts with one empty scene and one buffer. The buffer has no uri, which in a GLB means its data
// is the binary chunk; its length stays 0 until glb fills it in.
GltfBuilder::GltfBuilder() {
  json_ = Json::object();
  json_["asset"] = {{"version", "2.0"}, {"generator", "fair tests"}};
  json_["scene"] = 0;
  Json scene = Json::object();
  scene["nodes"] = Json::array();
  json_["scenes"] = Json::array();
  json_["scenes"].push_back(scene);
  json_["nodes"] = Json::array();
  Json buffer = Json::object();
  buffer["byteLength"] = 0;
  json_["buffers"] = Json::array();
  json_["buffers"].push_back(buffer);
}

// An index out of range throws, and so does a negative one, which turns into a huge number. The
// reference is good until the next addNode, which may move the array.
Json& GltfBuilder::node(int index) {
  return json_["nodes"].at(static_cast<std::size_t>(index));
}

// A negative parent puts the node at the top of the scene. After addNode("a", -1) returns 0,
// addNode("b", 0) returns 1 and node 0 gets the children [1].
int GltfBuilder::addNode(const std::string& name, int parent) {
  const int index = static_cast<int>(json_["nodes"].size());
  json_["nodes"].push_back({{"name", name}});
  if (parent < 0)
    json_["scenes"][0]["nodes"].push_back(index);
  else
    node(parent)["children"].push_back(index);
  return index;
}

GltfBuilder& GltfBuilder::translation(int n, Vec3 t) {
  node(n)["translation"] = {t.x, t.y, t.z};
  return *this;
}

// Stored in the order given; glTF reads it as x, y, z, w.
GltfBuilder& GltfBuilder::rotation(int n, std::array<float, 4> q) {
  node(n)["rotation"] = q;
  return *this;
}

GltfBuilder& GltfBuilder::scale(int n, Vec3 s) {
  node(n)["scale"] = {s.x, s.y, s.z};
  return *this;
}

// glTF reads the 16 numbers column by column, so a translation sits in the last four. A node
// should have either a matrix or the separate translation, rotation and scale.
GltfBuilder& GltfBuilder::matrix(int n, const std::array<float, 16>& m) {
  node(n)["matrix"] = m;
  return *this;
}

// Text that isn't valid JSON makes parse throw, and the node stays as it was.
GltfBuilder& GltfBuilder::extras(int n, const std::string& text) {
  node(n)["extras"] = Json::parse(text);
  return *this;
}

// The mesh index isn't checked, so it may be set before the mesh is added.
GltfBuilder& GltfBuilder::mesh(int n, int m) {
  node(n)["mesh"] = m;
  return *this;
}

// Pads to a multiple of 4 first, as glTF requires for 4-byte components: with 5 bytes stored, 3
// zeros are added and the new view starts at 8. The padding belongs to no view.
int GltfBuilder::addBufferView(const void* data, std::size_t bytes, int target) {
  while (bin_.size() % 4) bin_.push_back(0);
  const std::size_t offset = bin_.size();
  const auto* p = static_cast<const std::uint8_t*>(data);
  bin_.insert(bin_.end(), p, p + bytes);
  Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
  // Vertex and index data pass a target; images and animation data leave it at 0, and the field is
  // then left out.
  if (target) view["target"] = target;
  json_["bufferViews"].push_back(view);
  return static_cast<int>(json_["bufferViews"].size()) - 1;
}

// The count is in elements, not bytes or floats. glTF demands min and max for positions and
// animation times; for other data the callers leave them empty and they are not written.
int GltfBuilder::addAccessor(int bufferView, int componentType, std::size_t count,
                             const std::string& type, std::vector<float> min,
                             std::vector<float> max) {
  Json a = {{"bufferView", bufferView},
            {"componentType", componentType},
            {"count", count},
            {"type", type}};
  if (!min.empty()) a["min"] = min;
  if (!max.empty()) a["max"] = max;
  json_["accessors"].push_back(a);
  return static_cast<int>(json_["accessors"].size()) - 1;
}

int GltfBuilder::addMaterial(std::array<float, 4> color, const std::vector<std::uint8_t>& image,
                             const std::string& mimeType) {
  Json material = {{"pbrMetallicRoughness", {{"baseColorFactor", color}}}};
  // Without image bytes the material is a plain colour. With them the chain is buffer view, image,
  // texture, material, built in that order because each step needs the index of the one before.
  if (!image.empty()) {
    const int view = addBufferView(image.data(), image.size());
    json_["images"].push_back({{"bufferView", view}, {"mimeType", mimeType}});
    const int imageIndex = static_cast<int>(json_["images"].size()) - 1;
    json_["textures"].push_back({{"source", imageIndex}});
    const int texture = static_cast<int>(json_["textures"].size()) - 1;
    material["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", texture}};
  }
  json_["materials"].push_back(material);
  return static_cast<int>(json_["materials"].size()) - 1;
}

namespace {

// The component type codes glTF takes from OpenGL: 32-bit float here and 32-bit unsigned integer
// below.
constexpr int kFloat = 5126;
constexpr int kUint = 5125;

// Works on each axis separately: (1, 5, 0) and (3, 2, 0) give min (1, 2, 0) and max (3, 5, 0). No
// points leave both lists empty, so the accessor gets no bounds.
void bounds(const std::vector<Vec3>& p, std::vector<float>& min, std::vector<float>& max) {
  if (p.empty()) return;
  min = {p[0].x, p[0].y, p[0].z};
  max = min;
  for (const Vec3& v : p) {
    const float c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], c[i]);
      max[i] = std::max(max[i], c[i]);
    }
  }
}

}  // namespace

// The mesh must exist already, or at throws. While its argument is built, primitive adds views and
// accessors to json_ but leaves "meshes" alone, so the array being pushed to does not move. The
// new primitive has neither normals nor texture coordinates.
void GltfBuilder::addPrimitive(int mesh, const std::vector<Vec3>& positions,
                               const std::vector<std::uint32_t>& indices, int material) {
  json_["meshes"].at(static_cast<std::size_t>(mesh))["primitives"].push_back(
      primitive(positions, {}, {}, indices, material));
}

int GltfBuilder::addMesh(const std::string& name, const std::vector<Vec3>& positions,
                         const std::vector<Vec3>& normals, const std::vector<Vec2>& uvs,
                         const std::vector<std::uint32_t>& indices, int material) {
  Json mesh = Json::object();
  mesh["name"] = name;
  mesh["primitives"] = Json::array();
  mesh["primitives"].push_back(primitive(positions, normals, uvs, indices, material));
  json_["meshes"].push_back(mesh);
  return static_cast<int>(json_["meshes"].size()) - 1;
}

// Copies the vectors' memory as it is, so Vec3 must be three packed floats and Vec2 two. Normals
// and texture coordinates may be empty and are then left out; otherwise there should be one for
// each position. A negative material means none.
nlohmann::json GltfBuilder::primitive(const std::vector<Vec3>& positions,
                                      const std::vector<Vec3>& normals,
                                      const std::vector<Vec2>& uvs,
                                      const std::vector<std::uint32_t>& indices, int material) {
  std::vector<float> min, max;
  bounds(positions, min, max);
  Json primitive;
  primitive["attributes"]["POSITION"] =
      addAccessor(addBufferView(positions.data(), positions.size() * sizeof(Vec3), 34962), kFloat,
                  positions.size(), "VEC3", min, max);
  if (!normals.empty())
    primitive["attributes"]["NORMAL"] =
        addAccessor(addBufferView(normals.data(), normals.size() * sizeof(Vec3), 34962), kFloat,
                    normals.size(), "VEC3");
  if (!uvs.empty())
    primitive["attributes"]["TEXCOORD_0"] = addAccessor(
        addBufferView(uvs.data(), uvs.size() * sizeof(Vec2), 34962), kFloat, uvs.size(), "VEC2");
  // Indices are 32-bit, four bytes each, so a box's 36 take 144 bytes.
  primitive["indices"] = addAccessor(addBufferView(indices.data(), indices.size() * 4, 34963),
                                     kUint, indices.size(), "SCALAR");
  if (material >= 0) primitive["material"] = material;
  return primitive;
}

// Centred on the origin. Each face has four vertices of its own, 24 in total, because faces that
// meet at a corner need different normals there.
int GltfBuilder::addBox(const std::string& name, Vec3 size, int material) {
  const Vec3 h{size.x / 2, size.y / 2, size.z / 2};
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;
  // Each face: its normal and two in-plane axes (u × v = normal, so corners go anticlockwise).
  const Vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& f : faces) {
    const Vec3 n = f[0], u = f[1], v = f[2];
    const auto base = static_cast<std::uint32_t>(positions.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      // The sum gives a corner of a cube from -1 to 1, which the half sizes then stretch. The
      // first corner of the first face is (1, -1, 1) before scaling.
      positions.push_back({(n.x + u.x * c[0] + v.x * c[1]) * h.x,
                           (n.y + u.y * c[0] + v.y * c[1]) * h.y,
                           (n.z + u.z * c[0] + v.z * c[1]) * h.z});
      normals.push_back(n);
      // glTF puts the texture's origin at the top left, so v is turned over: the lower left corner
      // (-1, -1) gets (0, 1).
      uvs.push_back({(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2. For the second face base is 4,
    // giving 4, 5, 6 and 4, 6, 7.
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  }
  return addMesh(name, positions, normals, uvs, indices, material);
}

// Makes at least the number of triangles asked for, on the smallest square grid that holds them:
// 100 needs side 8, as side 7 gives 98, and the mesh then has 128. The least is 2.
int GltfBuilder::addGrid(const std::string& name, int triangles, int material) {
  int side = 1;
  while (2 * side * side < triangles) ++side;
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) {
      const float u = static_cast<float>(x) / side, v = static_cast<float>(y) / side;
      // A unit square around the origin in the plane z = 0, facing +z.
      positions.push_back({u - 0.5f, v - 0.5f, 0});
      normals.push_back({0, 0, 1});
      uvs.push_back({u, 1 - v});
    }
  // A row has one vertex more than it has cells.
  const auto row = static_cast<std::uint32_t>(side + 1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // The cell's lower left vertex. With side 8, cell x = 1, y = 2 starts at 2 * 9 + 1 = 19 and
      // uses 19, 20, 29 and 28.
      const std::uint32_t a = static_cast<std::uint32_t>(y) * row + static_cast<std::uint32_t>(x);
      for (std::uint32_t i : {a, a + 1, a + row + 1, a, a + row + 1, a + row}) indices.push_back(i);
    }
  return addMesh(name, positions, normals, uvs, indices, material);
}

int GltfBuilder::addAnimation(const std::string& name, const std::vector<Channel>& channels) {
  Json animation = {{"name", name}, {"channels", Json::array()}, {"samplers", Json::array()}};
  for (const Channel& c : channels) {
    // Floats in one value: four for a rotation, three for a translation or scale.
    const int width = c.path == "rotation" ? 4 : 3;
    const float last = c.times.empty() ? 0.0f : c.times.back();
    // The first and last times serve as min and max, so the times must be in ascending order.
    const int input =
        addAccessor(addBufferView(c.times.data(), c.times.size() * 4), kFloat, c.times.size(),
                    "SCALAR", {c.times.empty() ? 0 : c.times[0]}, {last});
    // Counted from the values, not from the times: 8 floats of rotation are 2 elements. This also
    // fits cubic splines, which store three elements for a key.
    const int output = addAccessor(addBufferView(c.values.data(), c.values.size() * 4), kFloat,
                                   c.values.size() / static_cast<std::size_t>(width),
                                   width == 4 ? "VEC4" : "VEC3");
    animation["samplers"].push_back(
        {{"input", input}, {"output", output}, {"interpolation", c.interpolation}});
    // Refers to the sampler just added, so channel and sampler have the same index.
    animation["channels"].push_back({{"sampler", animation["samplers"].size() - 1},
                                     {"target", {{"node", c.node}, {"path", c.path}}}});
  }
  json_["animations"].push_back(animation);
  return static_cast<int>(json_["animations"].size()) - 1;
}

// Works on a copy, so the builder can be added to and packed again. The length excludes the
// padding glbOf may add, which glTF permits.
std::vector<std::uint8_t> GltfBuilder::glb() const {
  Json document = json_;
  document["buffers"][0]["byteLength"] = bin_.size();
  return glbOf(document.dump(), bin_);
}

namespace {

// 2026-01-01 00:00:00 UTC: the time every test archive's entries carry.
constexpr time_t kFixedEntryTime = 1767225600;

// Lowest byte first, as GLB requires: 0x46546C67 comes out as 67 6C 54 46, the letters "glTF".
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// The text is not parsed, so a caller can pack a document that isn't valid.
std::vector<std::uint8_t> GltfBuilder::glbOf(const std::string& text,
                                             const std::vector<std::uint8_t>& bin) {
  // Chunks must end on a multiple of 4. JSON is padded with spaces, which a parser skips, and
  // binary data with zeros.
  std::string jsonChunk = text;
  while (jsonChunk.size() % 4) jsonChunk += ' ';
  std::vector<std::uint8_t> binChunk = bin;
  while (binChunk.size() % 4) binChunk.push_back(0);
  // A 12-byte header, then 8 bytes in front of each chunk. A 5-byte text with 3 bytes of data
  // gives 12 + 8 + 8 + 8 + 4 = 40.
  const std::size_t total =
      12 + 8 + jsonChunk.size() + (binChunk.empty() ? 0 : 8 + binChunk.size());
  std::vector<std::uint8_t> out;
  out.reserve(total);
  put32(out, 0x46546C67);  // "glTF"
  put32(out, 2);
  put32(out, static_cast<std::uint32_t>(total));
  put32(out, static_cast<std::uint32_t>(jsonChunk.size()));
  put32(out, 0x4E4F534A);  // "JSON"
  out.insert(out.end(), jsonChunk.begin(), jsonChunk.end());
  // Without data the binary chunk is left out entirely, header included.
  if (!binChunk.empty()) {
    put32(out, static_cast<std::uint32_t>(binChunk.size()));
    put32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), binChunk.begin(), binChunk.end());
  }
  return out;
}

// libzip writes into a growing memory buffer instead of a file. Failing to add an entry or to
// close the archive throws.
std::vector<std::uint8_t> zipArchive(const std::vector<ZipFileEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) throw std::runtime_error("zip: no buffer");
  zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!zip) {
    // The archive takes over the buffer only when the open succeeds, so on failure it is freed
    // here.
    zip_source_free(target);
    throw std::runtime_error(std::string("zip: ") + zip_error_strerror(&error));
  }
  zip_source_keep(target);  // read back after zip_close
  for (const ZipFileEntry& e : entries) {
    // The entry's bytes are not copied; libzip reads them in zip_close, so entries must stay
    // unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // On failure the source still belongs to the caller. A repeated name ends here too, as no
    // overwrite flag is given.
    if (index < 0) {
      zip_source_free(source);
      throw std::runtime_error(std::string("zip: ") + zip_strerror(zip));
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                             e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    // A fixed time, so the same entries always make the same bytes (a test may build an archive
    // twice and compare).
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), kFixedEntryTime, 0);
  }
  // The compression and writing happen here, so the buffer has no archive to read before this
  // call.
  if (zip_close(zip) != 0) throw std::runtime_error("zip: close failed");
  std::vector<std::uint8_t> out;
  zip_source_open(target);
  // Seeking to the end and asking for the position gives the archive's size; the second seek goes
  // back to read it from the start.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  out.resize(static_cast<std::size_t>(size));
  zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  // Gives up the extra reference taken by zip_source_keep, which frees the buffer.
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

// Takes the string's full length, so zero bytes inside it are kept and no terminator is added.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace testsupport
