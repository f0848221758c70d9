// The bundled sample, samples/quiva-sample.exe: a small executable laid out
// as the Delphi 2009 compiler lays out a VCL program with two forms. The file
// in the repository is this generator's output, byte for byte; a test keeps
// the two from drifting apart.
#pragma once

#include "ImageBuilder.h"

namespace quiva::testing {

// Addresses in the sample that tests and documentation refer to.
struct SampleFacts {
  Va entry = 0;         // the program's main routine
  Va button1Click = 0;  // TForm1.Button1Click: the exception-frame set-up
  Va sehSetup = 0;      // where its five-instruction set-up begins
  Va sehHandler = 0;    // the handler that set-up installs
  Va showGreeting = 0;  // a routine that reads its argument at [ebp+8]
  Va tcontrol = 0;      // class references
  Va tform = 0;
  Va tform1 = 0;
  Va tform2 = 0;
  Va tmessageForm = 0;
  Va booleanType = 0;  // type-info references
  Va alignType = 0;
  Va notifyEventType = 0;
  Va searchRecType = 0;
  Va interfaceType = 0;
};

struct SampleImage {
  ByteVector bytes;
  SampleFacts facts;
};

[[nodiscard]] SampleImage BuildSampleImage();

}  // namespace quiva::testing
