#pragma once
// What feeds the code decoder: the scripted backend replays texts that tests and scenario
// scripts push; a camera backend decodes QR codes and barcodes in camera pictures. Either way the
// code reader calls deliver() once in every events phase of the frame loop, on the main thread,
// and the backend hands what it decoded to the reader there (CodeReader::reportText).
namespace codes {

class CodeReader;

class DecoderBackend {
 public:
  virtual ~DecoderBackend() = default;
  virtual void deliver(CodeReader& reader) = 0;
  // Whether the camera behind this backend has a torch.
  virtual bool hasTorch() const = 0;
};

}  // namespace codes
