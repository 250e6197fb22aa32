/*
 * Generates triangle meshes and assembles them into a single binary glTF model. MeshBuilder
 * appends shapes to shared vertex and index arrays; GltfWriter copies those arrays, pictures and
 * keyframes into buffer 0 through views and accessors. The add calls for textures, materials,
 * meshes and nodes return indices that later calls take, so the order is texture, material, mesh,
 * node, then animation channel. Finally glb() serialises the collected model and leaves it
 * unchanged.
 */
#include "tools/gltf_writer.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace fairtools {

namespace {

// A zero-length vector becomes straight up, which avoids a division by zero and still yields a
// unit normal.
Vec3f normalised(Vec3f v) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return l > 0 ? Vec3f{v[0] / l, v[1] / l, v[2] / l} : Vec3f{0, 1, 0};
}

// Converts JSON recursively for a node's extras. The integer test must come before is_number,
// which also accepts integers and would turn them into doubles. Null ends at the last line as an
// empty Value.
tinygltf::Value toValue(const nlohmann::json& j) {
  if (j.is_boolean()) return tinygltf::Value(j.get<bool>());
  if (j.is_number_integer()) return tinygltf::Value(j.get<int>());
  if (j.is_number()) return tinygltf::Value(j.get<double>());
  if (j.is_string()) return tinygltf::Value(j.get<std::string>());
  if (j.is_array()) {
    tinygltf::Value::Array a;
    for (const auto& e : j) a.push_back(toValue(e));
    return tinygltf::Value(std::move(a));
  }
  if (j.is_object()) {
    tinygltf::Value::Object o;
    for (const auto& [k, v] : j.items()) o[k] = toValue(v);
    return tinygltf::Value(std::move(o));
  }
  return tinygltf::Value();
}

}  // namespace

// Appends to the three arrays together so that they stay parallel: vertex i owns positions 3i to
// 3i+2, normals 3i to 3i+2 and uvs 2i and 2i+1. The returned index counts from the start of the
// whole builder, not of the current shape.
std::uint32_t MeshBuilder::vertex(Vec3f p, Vec3f n, float u, float v) {
  positions_.insert(positions_.end(), p.begin(), p.end());
  normals_.insert(normals_.end(), n.begin(), n.end());
  uvs_.push_back(u);
  uvs_.push_back(v);
  return static_cast<std::uint32_t>(vertexCount() - 1);
}

// Faces share no vertices, since each corner needs a different normal per face to keep the edges
// sharp. One box therefore adds 24 vertices and 12 triangles.
void MeshBuilder::box(Vec3f c, Vec3f size) {
  const Vec3f h{size[0] / 2, size[1] / 2, size[2] / 2};
  // Each face: its normal and two axes spanning it (u to the right, v up, seen from outside).
  struct Face {
    Vec3f n, u, v;
  };
  // In each row u × v equals n. That makes the corner order below counter-clockwise from outside,
  // which glTF treats as the front; swapping the axes of a row would turn its face inward.
  const Face faces[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Face& f : faces) {
    std::uint32_t corner[4];
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      Vec3f p;
      // Starts at the centre, moves half the size along the normal, then to one of four corners.
      // With centre 0 and size 2, the first corner of the +Z face is (-1, -1, 1).
      for (int i = 0; i < 3; ++i) p[i] = c[i] + h[i] * (f.n[i] + su[k] * f.u[i] + sv[k] * f.v[i]);
      // glTF puts v = 0 at the top of the picture, so the upper corners get 0 and the lower ones
      // 1.
      corner[k] = vertex(p, f.n, su[k] > 0 ? 1.0f : 0.0f, sv[k] > 0 ? 0.0f : 1.0f);
    }
    indices_.insert(indices_.end(),
                    {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]});
  }
}

// Lays down one row of vertices per profile point, each with segments + 1 vertices. The last one
// repeats the first position with u = 1 instead of 0; without it the final strip would run the
// texture backwards. The ends are left open.
void MeshBuilder::lathe(Vec3f c, const std::vector<std::array<float, 2>>& profile, int segments) {
  if (profile.size() < 2 || segments < 3) throw std::invalid_argument("lathe: too few points");
  const std::uint32_t first = static_cast<std::uint32_t>(vertexCount());
  const std::size_t rows = profile.size();
  for (std::size_t r = 0; r < rows; ++r) {
    // The profile's slope gives the normal: perpendicular to the segment around this point.
    const auto& a = profile[r == 0 ? 0 : r - 1];
    // Inner points take the slope between both neighbours, which smooths the shading across a
    // bend. The first and last point have one neighbour and use themselves as the other end.
    const auto& b = profile[r + 1 < rows ? r + 1 : r];
    const float dr = b[0] - a[0], dy = b[1] - a[1];
    for (int s = 0; s <= segments; ++s) {
      const double angle = 2 * std::numbers::pi * s / segments;
      const float ca = static_cast<float>(std::cos(angle)),
                  sa = static_cast<float>(std::sin(angle));
      const float radius = profile[r][0];
      // u grows clockwise seen from above, so a texture reads left to right from outside.
      const Vec3f p{c[0] + radius * ca, c[1] + profile[r][1], c[2] - radius * sa};
      // The slope (dr, dy) turned by a right angle is (dy, -dr), swung around the axis by the
      // angle. A straight wall has dr = 0 and gets a level normal. It points outward because the
      // profile rises; a profile given top to bottom would flip it.
      const Vec3f n = normalised({dy * ca, -dr, -dy * sa});
      vertex(p, n, static_cast<float>(s) / segments,
             1.0f - static_cast<float>(r) / static_cast<float>(rows - 1));
    }
  }
  const std::uint32_t stride = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r + 1 < rows; ++r)
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      // Corners of one cell: i0 and i1 on the lower row, i2 and i3 above them. With 8 segments the
      // stride is 9, so row 1, segment 2 of a first shape gives 11, 12, 20 and 21. Both triangles
      // run counter-clockwise seen from outside.
      const std::uint32_t i0 = first + r * stride + s, i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      indices_.insert(indices_.end(), {i0, i1, i2, i1, i3, i2});
    }
}

// A fan around a centre vertex, whose rim repeats its first point like the lathe's rows. The
// texture's inscribed circle is mapped onto it.
void MeshBuilder::disc(Vec3f c, float radius, float y, bool up, int segments) {
  const Vec3f n{0, up ? 1.0f : -1.0f, 0};
  const std::uint32_t centre = vertex({c[0], c[1] + y, c[2]}, n, 0.5f, 0.5f);
  for (int s = 0; s <= segments; ++s) {
    const double angle = 2 * std::numbers::pi * s / segments;
    const float ca = static_cast<float>(std::cos(angle)), sa = static_cast<float>(std::sin(angle));
    vertex({c[0] + radius * ca, c[1] + y, c[2] + radius * sa}, n, 0.5f + 0.5f * ca,
           0.5f + 0.5f * sa);
  }
  for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
    const std::uint32_t a = centre + 1 + s, b = a + 1;
    // The angle here grows from +X towards +Z, which is clockwise seen from above, so the upward
    // face needs the rim pair reversed.
    if (up)
      indices_.insert(indices_.end(), {centre, b, a});
    else
      indices_.insert(indices_.end(), {centre, a, b});
  }
}

// The wall and the caps have separate rim vertices, so the edges stay sharp. With 16 segments this
// adds 70 vertices and 64 triangles.
void MeshBuilder::cylinder(Vec3f base, float radius, float height, int segments) {
  lathe(base, {{radius, 0}, {radius, height}}, segments);
  disc(base, radius, 0, false, segments);
  disc(base, radius, height, true, segments);
}

void MeshBuilder::sphere(Vec3f c, float radius, int segments, int rings) {
  std::vector<std::array<float, 2>> profile;
  for (int r = 0; r <= rings; ++r) {
    // Runs from -90 to +90 degrees, bottom pole to top pole, as the lathe expects. With 8 rings, r
    // = 4 gives angle 0, the equator.
    const double a = std::numbers::pi * (static_cast<double>(r) / rings - 0.5);
    profile.push_back(
        {radius * static_cast<float>(std::cos(a)), radius * static_cast<float>(std::sin(a))});
  }
  // Marks where this sphere starts, so that shapes added earlier keep their normals in the loop
  // below.
  const std::uint32_t first = static_cast<std::uint32_t>(vertexCount());
  lathe(c, profile, segments);
  // The lathe's normals come from the profile's slope; a sphere's are exact.
  for (std::size_t v = first; v < vertexCount(); ++v) {
    const Vec3f n = normalised(
        {positions_[3 * v] - c[0], positions_[3 * v + 1] - c[1], positions_[3 * v + 2] - c[2]});
    for (int i = 0; i < 3; ++i) normals_[3 * v + i] = n[i];
  }
}

// Holds the tinygltf model so that the header does not need that library.
struct GltfWriter::Impl {
  tinygltf::Model model;
  std::vector<unsigned char>& data() { return model.buffers[0].data; }
};

// Creates buffer 0, scene 0 and sampler 0, which the other methods use by fixed index without
// checking.
GltfWriter::GltfWriter() : impl_(std::make_unique<Impl>()) {
  impl_->model.asset.version = "2.0";
  impl_->model.asset.generator = "fair-demo-content";
  impl_->model.buffers.emplace_back();
  impl_->model.scenes.emplace_back();
  impl_->model.defaultScene = 0;
  tinygltf::Sampler sampler;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  impl_->model.samplers.push_back(sampler);
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
GltfWriter::~GltfWriter() = default;

// Pads the buffer to a multiple of 4 first, as float and 32-bit index data must be aligned: at
// size 10 two zeros are added and the view starts at 12. Target 0 means neither vertex nor index
// data, as for pictures and keyframes.
int GltfWriter::addView(const void* data, std::size_t bytes, int target) {
  auto& buffer = impl_->data();
  while (buffer.size() % 4) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), p, p + bytes);
  impl_->model.bufferViews.push_back(view);
  return static_cast<int>(impl_->model.bufferViews.size() - 1);
}

// `count` is the number of elements, not of floats or bytes: 24 positions are 24 VEC3 elements in
// 288 bytes.
int GltfWriter::addAccessor(const void* data, std::size_t bytes, int componentType, int type,
                            std::size_t count, int target, const std::vector<double>& min,
                            const std::vector<double>& max) {
  tinygltf::Accessor accessor;
  accessor.bufferView = addView(data, bytes, target);
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = min;
  accessor.maxValues = max;
  impl_->model.accessors.push_back(accessor);
  return static_cast<int>(impl_->model.accessors.size() - 1);
}

int GltfWriter::addTexture(const std::string& name, const std::vector<std::uint8_t>& bytes,
                           const std::string& mimeType) {
  tinygltf::Image image;
  image.name = name;
  image.mimeType = mimeType;
  image.bufferView = addView(bytes.data(), bytes.size(), 0);
  impl_->model.images.push_back(image);
  tinygltf::Texture texture;
  texture.name = name;
  texture.source = static_cast<int>(impl_->model.images.size() - 1);
  texture.sampler = 0;
  impl_->model.textures.push_back(texture);
  return static_cast<int>(impl_->model.textures.size() - 1);
}

int GltfWriter::addMaterial(const std::string& name, std::array<double, 4> colour,
                            std::optional<int> texture, double roughness) {
  tinygltf::Material m;
  m.name = name;
  m.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], colour[3]};
  // Set explicitly because glTF's default is 1, fully metallic.
  m.pbrMetallicRoughness.metallicFactor = 0.0;
  m.pbrMetallicRoughness.roughnessFactor = roughness;
  if (texture) m.pbrMetallicRoughness.baseColorTexture.index = *texture;
  impl_->model.materials.push_back(m);
  return static_cast<int>(impl_->model.materials.size() - 1);
}

int GltfWriter::addMesh(const std::string& name, const MeshBuilder& mesh, int material) {
  if (mesh.vertexCount() == 0) throw std::invalid_argument("mesh " + name + " is empty");
  // The bounds start inverted so that the first vertex sets both. glTF requires min and max on
  // POSITION.
  std::vector<double> min(3, std::numeric_limits<double>::max()),
      max(3, std::numeric_limits<double>::lowest());
  for (std::size_t v = 0; v < mesh.vertexCount(); ++v)
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], static_cast<double>(mesh.positions()[3 * v + i]));
      max[i] = std::max(max[i], static_cast<double>(mesh.positions()[3 * v + i]));
    }
  const auto floats = [](const std::vector<float>& v) { return v.size() * sizeof(float); };
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = material;
  primitive.attributes["POSITION"] =
      addAccessor(mesh.positions().data(), floats(mesh.positions()), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC3, mesh.vertexCount(), TINYGLTF_TARGET_ARRAY_BUFFER, min, max);
  primitive.attributes["NORMAL"] =
      addAccessor(mesh.normals().data(), floats(mesh.normals()), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC3, mesh.vertexCount(), TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["TEXCOORD_0"] =
      addAccessor(mesh.uvs().data(), floats(mesh.uvs()), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC2, mesh.vertexCount(), TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.indices =
      addAccessor(mesh.indices().data(), mesh.indices().size() * sizeof(std::uint32_t),
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, mesh.indices().size(),
                  TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  tinygltf::Mesh m;
  m.name = name;
  m.primitives.push_back(primitive);
  impl_->model.meshes.push_back(m);
  // Counted once per mesh, however many nodes show it.
  triangles_ += mesh.triangleCount();
  return static_cast<int>(impl_->model.meshes.size() - 1);
}

int GltfWriter::addNode(const Node& node) {
  auto& model = impl_->model;
  tinygltf::Node n;
  n.name = node.name;
  if (node.mesh) n.mesh = *node.mesh;
  // Transforms equal to glTF's defaults are left out of the node.
  if (node.translation != Vec3f{0, 0, 0})
    n.translation.assign(node.translation.begin(), node.translation.end());
  if (node.rotation != Quatf{0, 0, 0, 1})
    n.rotation.assign(node.rotation.begin(), node.rotation.end());
  if (node.scale != Vec3f{1, 1, 1}) n.scale.assign(node.scale.begin(), node.scale.end());
  if (!node.extras.is_null()) n.extras = toValue(node.extras);
  model.nodes.push_back(n);
  const int index = static_cast<int>(model.nodes.size() - 1);
  if (node.parent < 0) {
    model.scenes[0].nodes.push_back(index);
  } else {
    // A parent must have been added before its child, which also rules out cycles.
    if (node.parent >= index) throw std::invalid_argument("node " + node.name + ": bad parent");
    model.nodes[static_cast<std::size_t>(node.parent)].children.push_back(index);
  }
  return index;
}

void GltfWriter::addChannel(const std::string& animation, int node, const std::string& path,
                            const std::vector<float>& times, const std::vector<float>& values) {
  // Paths other than "rotation" count as 3 floats per key. Two rotation keys thus need 8 values,
  // two translation keys 6.
  const std::size_t width = path == "rotation" ? 4 : 3;
  if (times.empty() || values.size() != times.size() * width)
    throw std::invalid_argument("animation " + animation + ": keys and values do not match");
  auto& model = impl_->model;
  // This pointer into the animations vector stays valid because no animation is appended after it
  // is set; the accessor calls grow other vectors.
  tinygltf::Animation* target = nullptr;
  for (auto& a : model.animations)
    if (a.name == animation) target = &a;
  if (!target) {
    model.animations.emplace_back();
    target = &model.animations.back();
    target->name = animation;
  }
  tinygltf::AnimationSampler sampler;
  sampler.interpolation = "LINEAR";
  // The first and last time serve as min and max, so the times must be in ascending order.
  sampler.input =
      addAccessor(times.data(), times.size() * sizeof(float), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_SCALAR, times.size(), 0, {times.front()}, {times.back()});
  sampler.output =
      addAccessor(values.data(), values.size() * sizeof(float), TINYGLTF_COMPONENT_TYPE_FLOAT,
                  width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, times.size(), 0);
  target->samplers.push_back(sampler);
  tinygltf::AnimationChannel channel;
  channel.sampler = static_cast<int>(target->samplers.size() - 1);
  channel.target_node = node;
  channel.target_path = path;
  target->channels.push_back(channel);
}

std::vector<std::uint8_t> GltfWriter::glb() const {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  // The two flags switch pretty printing off and binary output on.
  if (!writer.WriteGltfSceneToStream(&impl_->model, out, false, true))
    throw std::runtime_error("tinygltf could not write the model");
  const std::string bytes = out.str();
  return {bytes.begin(), bytes.end()};
}

}  // namespace fairtools
