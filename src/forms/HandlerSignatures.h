// The parameters of an event handler, as the event property's type says:
// the component's class names its published event properties in its type
// information (or its ancestors' do), each with a link to a method type
// record (TNotifyEvent, TMouseEvent) that lists the parameters. Written as
// Pascal ("Sender: TObject; X, Y: Integer") and as C++Builder declares them
// ("TObject *Sender, int X, int Y").
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/AnalyzerCore.h"
#include "typeinfo/MethodType.h"

namespace quiva {

// The signature of the event property `event` ("OnClick") of the class at
// classRef (a class reference); nullopt when the class has no type
// information, the property or its method type record is not there, the
// method is no procedure or function, or a type name is no identifier.
// Parameter names that are no identifier become Param1, Param2, ... Never
// throws: a read error gives nullopt.
[[nodiscard]] std::optional<MethodSignature> FindEventSignature(IAnalyzerCore& core,
                                                                std::uint32_t classRef,
                                                                const std::string& event);

// "procedure Name(Sender: TObject; var Key: Char)" or
// "function Name(...): Boolean"; consecutive parameters of one kind and type
// share their type ("X, Y: Integer"). Without a signature: "procedure Name".
[[nodiscard]] std::string PascalHandlerHeading(const std::string& name,
                                               const std::optional<MethodSignature>& signature);

// "void __fastcall Name(TObject *Sender, int X)" as C++Builder declares a
// published method; isClass tells which type names are classes (passed as
// pointers); unicode: the program's strings and characters are UTF-16 (C++Builder
// 2009 and later). Without a signature: "void __fastcall Name()".
[[nodiscard]] std::string CppHandlerDeclaration(
    const std::string& name, const std::optional<MethodSignature>& signature,
    const std::function<bool(const std::string&)>& isClass, bool unicode);

// The C++Builder spelling of a Delphi type name as a value ("int" for
// Integer, "UnicodeString" for string); a class name stays as it is.
[[nodiscard]] std::string CppTypeName(const std::string& delphiName, bool unicode);

}  // namespace quiva
