// Builds the bundled sample. The order follows a real Delphi 2009 program:
// the System unit's type information first (so the code section begins with
// the record of Boolean), then run-time library routines, the VCL classes
// from TObject to TForm, the program's own forms, and the main routine last.
// Everything is deterministic: the same source gives the same bytes.
#include "SampleImage.h"

#include <initializer_list>
#include <stdexcept>

namespace quiva::testing {

namespace {

// A routine being assembled at a known address, so that relative call and
// jump displacements can be computed as the bytes are written.
class Routine {
 public:
  explicit Routine(Va at) : at_(at) {}

  Routine& Emit(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  Routine& Dword(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // E8 (call) or E9 (jmp) with a 32-bit displacement from the next instruction.
  Routine& Relative(std::uint8_t opcode, Va target) {
    bytes_.push_back(opcode);
    return Dword(target - (Here() + 4));
  }
  [[nodiscard]] Va Here() const { return at_ + static_cast<std::uint32_t>(bytes_.size()); }
  [[nodiscard]] const ByteVector& Bytes() const { return bytes_; }

 private:
  Va at_;
  ByteVector bytes_;
};

Va NextRoutineAddress(const ImageBuilder& b) { return (b.Here() + 3) & ~Va{3}; }

Va Place(ImageBuilder& b, const Routine& r, Va expected) {
  const Va at = b.AddCode(r.Bytes());
  if (at != expected) throw std::logic_error("routine placed off its planned address");
  return at;
}

// A routine that only returns: the library's bodies do not matter here.
Va Stub(ImageBuilder& b) { return b.AddCode({0xC3}); }

std::vector<Va> With(std::vector<Va> inherited, std::initializer_list<Va> added) {
  inherited.insert(inherited.end(), added);
  return inherited;
}

}  // namespace

SampleImage BuildSampleImage() {
  ImageBuilder b(VmtLayout::Delphi2009);
  SampleFacts f;

  // --- System's type information: Boolean leads, as in every Delphi program ---
  f.booleanType = b.AddEnum("Boolean", {"False", "True"}, "System");
  b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  const Va charType = b.AddOrdinal(TypeKind::Char, "AnsiChar", 0, 255, 1);
  b.AddOrdinal(TypeKind::WChar, "Char", 0, 65535, 3);
  b.AddFloat("Double", 1);
  b.AddFloat("Extended", 2);
  b.AddFloat("Currency", 4);
  b.AddPlainType(TypeKind::LString, "AnsiString", {0x00, 0x00});  // code page 0: the default
  b.AddPlainType(TypeKind::WString, "WideString");
  const Va ustringType = b.AddPlainType(TypeKind::UString, "UnicodeString");
  b.AddPlainType(TypeKind::Variant, "Variant");
  b.AddPlainType(TypeKind::Int64, "Int64",
                 {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  f.interfaceType = b.AddInterface({.name = "IInterface",
                                    .guid = ParseGuid("{00000000-0000-0000-C000-000000000046}"),
                                    .unit = "System"});
  b.AddSet("TSysCharSet", charType);

  // --- run-time library and VCL routine bodies ---
  const Va objectMethod = Stub(b);  // TObject's methods in front of every VMT
  b.SetHeaderMethod(objectMethod);
  const Va handleAnyException = Stub(b);
  const Va doneExcept = Stub(b);
  const Va initExe = Stub(b);
  const Va halt0 = Stub(b);
  const Va appInitialize = Stub(b);
  const Va appCreateForm = b.AddCode({0x55, 0x8B, 0xEC, 0x5D, 0xC3});
  const Va appRun = Stub(b);
  const Va assignTo = Stub(b);
  const Va defineProperties = Stub(b);
  const Va assign = Stub(b);
  const Va loaded = Stub(b);
  const Va notification = Stub(b);
  const Va setBounds = Stub(b);
  const Va click = Stub(b);
  const Va wmLButtonDown = Stub(b);
  const Va createParams = Stub(b);
  const Va wmPaint = Stub(b);
  const Va doCreate = Stub(b);
  const Va messageFormCreate = Stub(b);

  // --- the program's own routines ---

  // procedure ShowGreeting(Target: Pointer); stdcall;
  {
    Routine r(NextRoutineAddress(b));
    r.Emit({0x55, 0x8B, 0xEC})      // push ebp; mov ebp, esp
        .Emit({0x8B, 0x45, 0x08})   // mov eax, [ebp+8]
        .Emit({0x85, 0xC0})         // test eax, eax
        .Emit({0x74, 0x02})         // jz +2
        .Emit({0x8B, 0x00})         // mov eax, [eax]
        .Emit({0x5D})               // pop ebp
        .Emit({0xC2, 0x04, 0x00});  // ret 4
    f.showGreeting = Place(b, r, NextRoutineAddress(b));
  }

  // procedure TForm1.Button1Click(Sender: TObject): a try..except block.
  {
    const Va at = NextRoutineAddress(b);
    Routine r(at);
    r.Emit({0x55, 0x8B, 0xEC})      // push ebp; mov ebp, esp
        .Emit({0x83, 0xC4, 0xF8})   // add esp, -8
        .Emit({0x89, 0x55, 0xF8})   // mov [ebp-8], edx
        .Emit({0x89, 0x45, 0xFC});  // mov [ebp-4], eax
    f.sehSetup = r.Here();
    const Va handler = at + 0x2D;
    r.Emit({0x33, 0xC0, 0x55, 0x68})  // xor eax, eax; push ebp; push handler
        .Dword(handler)
        .Emit({0x64, 0xFF, 0x30})  // push dword ptr fs:[eax]
        .Emit({0x64, 0x89, 0x20})  // mov fs:[eax], esp
        .Emit({0x8B, 0x45, 0xF8})  // mov eax, [ebp-8]
        .Emit({0x50})              // push eax
        .Relative(0xE8, f.showGreeting)
        .Emit({0x33, 0xC0, 0x5A, 0x59, 0x59})  // xor eax, eax; pop edx; pop ecx; pop ecx
        .Emit({0x64, 0x89, 0x10})              // mov fs:[eax], edx
        .Emit({0xEB, 0x0C});                   // jmp short to the epilogue
    if (r.Here() != handler) throw std::logic_error("handler misplaced");
    r.Relative(0xE9, handleAnyException)
        .Relative(0xE8, doneExcept)
        .Emit({0xEB, 0x00})               // jmp short to the epilogue
        .Emit({0x59, 0x59, 0x5D, 0xC3});  // pop ecx; pop ecx; pop ebp; ret
    f.button1Click = Place(b, r, at);
    f.sehHandler = handler;
  }

  // procedure TForm1.FormCreate(Sender: TObject);
  Va formCreate = 0;
  {
    Routine r(NextRoutineAddress(b));
    r.Emit({0x55, 0x8B, 0xEC, 0x51})  // push ebp; mov ebp, esp; push ecx
        .Emit({0x89, 0x45, 0xFC})     // mov [ebp-4], eax
        .Emit({0x8B, 0x45, 0xFC})     // mov eax, [ebp-4]
        .Relative(0xE8, doCreate)
        .Emit({0x59, 0x5D, 0xC3});  // pop ecx; pop ebp; ret
    formCreate = Place(b, r, NextRoutineAddress(b));
  }
  const Va wmDropFiles = Stub(b);
  const Va formShow = Stub(b);
  const Va okButtonClick = Stub(b);

  // --- classes, from TObject to the program's forms ---
  const auto tobject = b.AddClass({.name = "TObject", .instanceSize = 4});
  const auto tpersistent = b.AddClass({.name = "TPersistent",
                                       .parent = tobject.ref,
                                       .unit = "Classes",
                                       .virtuals = {assignTo, defineProperties, assign},
                                       .instanceSize = 4});
  const std::vector<Va> componentVirtuals =
      With({assignTo, defineProperties, assign}, {loaded, notification});
  const auto tcomponent = b.AddClass({.name = "TComponent",
                                      .parent = tpersistent.ref,
                                      .unit = "Classes",
                                      .virtuals = componentVirtuals,
                                      .instanceSize = 0x38});
  const std::vector<Va> controlVirtuals = With(componentVirtuals, {setBounds});
  // Compiler detection reads TControl's instance size: 420 marks Delphi 2009.
  const auto tcontrol = b.AddClass({.name = "TControl",
                                    .parent = tcomponent.ref,
                                    .unit = "Controls",
                                    .virtuals = controlVirtuals,
                                    .dynamics = {{0xFFF0, click}, {0x0201, wmLButtonDown}},
                                    .instanceSize = 420,
                                    .propCount = 4});
  f.tcontrol = tcontrol.ref;
  const std::vector<Va> winControlVirtuals = With(controlVirtuals, {createParams});
  const auto twincontrol = b.AddClass({.name = "TWinControl",
                                       .parent = tcontrol.ref,
                                       .unit = "Controls",
                                       .virtuals = winControlVirtuals,
                                       .dynamics = {{0x000F, wmPaint}},
                                       .instanceSize = 0x260,
                                       .propCount = 6});
  const auto tscrolling = b.AddClass({.name = "TScrollingWinControl",
                                      .parent = twincontrol.ref,
                                      .unit = "Forms",
                                      .virtuals = winControlVirtuals,
                                      .instanceSize = 0x280});
  const std::vector<Va> formVirtuals = With(winControlVirtuals, {doCreate});
  const auto tcustomform = b.AddClass({.name = "TCustomForm",
                                       .parent = tscrolling.ref,
                                       .unit = "Forms",
                                       .virtuals = formVirtuals,
                                       .instanceSize = 0x390});
  const auto tform = b.AddClass({.name = "TForm",
                                 .parent = tcustomform.ref,
                                 .unit = "Forms",
                                 .virtuals = formVirtuals,
                                 .instanceSize = 0x390,
                                 .propCount = 12});
  f.tform = tform.ref;
  const auto tbutton = b.AddClass({.name = "TButton",
                                   .parent = twincontrol.ref,
                                   .unit = "StdCtrls",
                                   .virtuals = winControlVirtuals,
                                   .instanceSize = 0x270});
  const auto tlabel = b.AddClass({.name = "TLabel",
                                  .parent = tcontrol.ref,
                                  .unit = "StdCtrls",
                                  .virtuals = controlVirtuals,
                                  .instanceSize = 0x1D0});

  // The program's types that its forms use.
  f.alignType = b.AddEnum(
      "TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"},
      "Controls");
  b.AddSet("TAlignSet", f.alignType);
  const Va borderStyles = b.AddEnum(
      "TFormBorderStyle",
      {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, "Forms");
  b.AddEnum({.name = "TBorderStyle", .unit = "Forms", .low = 0, .high = 1, .base = borderStyles});
  f.notifyEventType = b.AddMethodType(
      {.name = "TNotifyEvent", .kind = 0, .params = {{.name = "Sender", .type = "TObject"}}});
  b.AddMethodType({.name = "TCloseQueryEvent",
                   .kind = 0,
                   .params = {{.name = "Sender", .type = "TObject"},
                              {.flags = 1, .name = "CanClose", .type = "Boolean"}}});
  b.AddMethodType({.name = "TGetTextEvent",
                   .kind = 1,
                   .params = {{.flags = 2, .name = "Index", .type = "Integer"}},
                   .result = "string"});
  b.AddRecord("TPoint", 8, {});
  f.searchRecType = b.AddRecord("TSearchRec", 0x250, {{ustringType, 0x14}});
  b.AddStaticArray("TNameArray", 16, 4, ustringType);
  b.AddPlainType(TypeKind::DynArray, "TIntegerDynArray",
                 {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
  b.AddOrdinal(TypeKind::Integer, "TModalResult", -2147483647 - 1, 2147483647);

  const auto tform1 =
      b.AddClass({.name = "TForm1",
                  .parent = tform.ref,
                  .unit = "Unit1",
                  .fields = {{"Button1", 0x390, tbutton.ref}, {"Label1", 0x394, tlabel.ref}},
                  .methods = {{"Button1Click", f.button1Click}, {"FormCreate", formCreate}},
                  .virtuals = formVirtuals,
                  .dynamics = {{0x0233, wmDropFiles}},
                  .instanceSize = 0x398});
  f.tform1 = tform1.ref;
  const auto tform2 = b.AddClass({.name = "TForm2",
                                  .parent = tform.ref,
                                  .unit = "Unit2",
                                  .fields = {{"Label1", 0x390, tlabel.ref}},
                                  .methods = {{"FormShow", formShow}},
                                  .virtuals = formVirtuals,
                                  .instanceSize = 0x394});
  f.tform2 = tform2.ref;
  // A form of the Dialogs unit: never listed among the program's forms.
  const auto tmessageForm = b.AddClass({.name = "TMessageForm",
                                        .parent = tform.ref,
                                        .unit = "Dialogs",
                                        .fields = {{"OKButton", 0x390, tbutton.ref}},
                                        .methods = {{"OKButtonClick", okButtonClick}},
                                        .virtuals = With(formVirtuals, {messageFormCreate}),
                                        .instanceSize = 0x398});
  f.tmessageForm = tmessageForm.ref;

  // --- the main routine: Application.Initialize, CreateForm, Run ---
  // Its operands in the data section are known only once the code section has
  // its final size, so they are filled in afterwards.
  std::vector<std::pair<Va, std::uint32_t>> dataOperands;  // (operand address, data offset)
  constexpr std::uint32_t kInitTable = 0x00;
  constexpr std::uint32_t kApplication = 0x10;
  constexpr std::uint32_t kForm1 = 0x14;
  constexpr std::uint32_t kForm2 = 0x18;
  {
    const Va at = NextRoutineAddress(b);
    Routine r(at);
    const auto dataOperand = [&](std::uint32_t offset) {
      dataOperands.emplace_back(r.Here(), offset);
      r.Dword(0);
    };
    r.Emit({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0});  // push ebp; mov ebp, esp; add esp, -16
    r.Emit({0xB8});                                // mov eax, offset InitTable
    dataOperand(kInitTable);
    r.Relative(0xE8, initExe);
    r.Emit({0xA1});  // mov eax, [Application]
    dataOperand(kApplication);
    r.Relative(0xE8, appInitialize);
    for (const auto& [form, formVar] :
         {std::pair{tform1.ref, kForm1}, std::pair{tform2.ref, kForm2}}) {
      r.Emit({0xB9});  // mov ecx, offset Form1
      dataOperand(formVar);
      r.Emit({0x8B, 0x15}).Dword(form);  // mov edx, [TForm1's class reference]
      r.Emit({0xA1});                    // mov eax, [Application]
      dataOperand(kApplication);
      r.Relative(0xE8, appCreateForm);
    }
    r.Emit({0xA1});
    dataOperand(kApplication);
    r.Relative(0xE8, appRun);
    r.Relative(0xE8, halt0);
    r.Emit({0x8B, 0xE5, 0x5D, 0xC3});  // mov esp, ebp; pop ebp; ret
    f.entry = Place(b, r, at);
  }
  b.SetEntryPoint(f.entry);

  // The data section: InitTable (unit count, unit table), then the globals.
  b.AddSection({.name = "DATA", .data = ByteVector(0x20, 0)});
  const Va dataVa = b.SectionVa(2);
  for (const auto& [operand, offset] : dataOperands) b.PokeDword(operand, dataVa + offset);
  b.AddSection({.name = "BSS", .VirtualSize = 0x100, .Characteristics = 0xC0000080});

  return {b.Bytes(), f};
}

}  // namespace quiva::testing
