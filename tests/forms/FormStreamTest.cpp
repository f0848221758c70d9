// The form stream decoder and the form text printer: tables of streams and
// the text they print, every kind of damage with its message, and the
// round trip through the reader of form text.
#include <gtest/gtest.h>

#include <cmath>

#include "FormStreamBuilder.h"
#include "forms/FormErrors.h"
#include "forms/FormStream.h"
#include "forms/FormText.h"
#include "forms/FormTextReader.h"

namespace quiva::testing {
namespace {

using B = FormStreamBuilder;

// Joins the printer's lines with a newline after each one, so every expected text below ends in
// "\n" and an empty line list gives "".
std::string Text(const DecodedForm& form) {
  std::string out;
  for (const std::string& line : FormTextLines(form.root)) out += line + "\n";
  return out;
}

// A well-formed stream, its label for failure messages and the exact text it must print.
struct Case {
  const char* what;
  std::vector<std::uint8_t> stream;
  std::string text;
};

// A form with one property; the value is whatever the builder call adds.
template <typename Add>
std::vector<std::uint8_t> OneProperty(Add add) {
  // The first End closes the form's property list and the second closes its child list, the same
  // pair the nested objects below close.
  B b;
  b.Object("TForm1", "Form1").Prop("P");
  add(b);
  return b.End().End().Bytes();
}

// Expected text for OneProperty: the value sits on the property's own line at two spaces of
// indent.
std::string OneLine(const std::string& value) {
  return "object Form1: TForm1\n  P = " + value + "\nend\n";
}

// Seventy characters are six more than one printed piece of 64, so the string wraps onto a second
// piece.
const std::string k70(70, 'x');

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Covers every value type, the string escapes, the wrapping of long strings and binary data, and
// the component flags, each beside its text. The round-trip test reads the same table, so every
// entry must decode without error.
std::vector<Case> WholeStreams() {
  return {
      {"empty form", B().Object("TForm1", "Form1").End().End().Bytes(),
       "object Form1: TForm1\nend\n"},
      {"no object name", B().Object("TForm1", "").End().End().Bytes(), "object TForm1\nend\n"},
      {"null", OneProperty([](B& b) { b.Null(); }), OneLine("Null")},
      {"int8", OneProperty([](B& b) { b.Int8(-5); }), OneLine("-5")},
      {"int16", OneProperty([](B& b) { b.Int16(-1000); }), OneLine("-1000")},
      {"int32", OneProperty([](B& b) { b.Int32(100000); }), OneLine("100000")},
      {"int64", OneProperty([](B& b) { b.Int64(-9000000000); }), OneLine("-9000000000")},
      {"extended 1.5", OneProperty([](B& b) {
         // The ten bytes of an extended value are given raw, and only their printed text is
         // asserted.
         b.Extended({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
       }),
       OneLine("1.5")},
      {"extended 1E20", OneProperty([](B& b) {
         // A large extended value prints in exponent form, with no plus sign and no leading zeros
         // in the exponent.
         b.Extended({0, 0, 0x62, 0xAC, 0xC5, 0xEB, 0x78, 0xAD, 0x41, 0x40});
       }),
       OneLine("1E20")},
      {"single", OneProperty([](B& b) { b.Single(2.5f); }), OneLine("2.5s")},
      {"currency", OneProperty([](B& b) { b.Currency(15000); }), OneLine("15000c")},
      {"date", OneProperty([](B& b) { b.Date(40000.25); }), OneLine("40000.25d")},
      {"double", OneProperty([](B& b) { b.Double(0.1); }), OneLine("0.1")},
      {"small double", OneProperty([](B& b) { b.Double(-2.5e-7); }), OneLine("-2.5E-7")},
      {"identifier", OneProperty([](B& b) { b.Ident("alClient"); }), OneLine("alClient")},
      {"false", OneProperty([](B& b) { b.False(); }), OneLine("False")},
      {"true", OneProperty([](B& b) { b.True(); }), OneLine("True")},
      {"nil", OneProperty([](B& b) { b.Nil(); }), OneLine("nil")},
      {"string", OneProperty([](B& b) { b.Str("Don't"); }), OneLine("'Don''t'")},
      {"empty string", OneProperty([](B& b) { b.Str(""); }), OneLine("''")},
      {"control characters", OneProperty([](B& b) { b.Str("a\r\nb"); }), OneLine("'a'#13#10'b'")},
      {"ANSI characters", OneProperty([](B& b) { b.Str("caf\xE9 \x80"); }),
       OneLine("'caf'#233' '#8364")},
      {"long string", OneProperty([](B& b) { b.LStr("ab"); }), OneLine("'ab'")},
      {"wide string", OneProperty([](B& b) { b.WStr(u"\u4F60A"); }), OneLine("#20320'A'")},
      {"UTF-8 string", OneProperty([](B& b) { b.Utf8("\xC3\xA9t\xC3\xA9"); }),
       OneLine("#233't'#233")},
      {"string over 64 characters", OneProperty([](B& b) { b.LStr(k70); }),
       "object Form1: TForm1\n  P = \n    '" + std::string(64, 'x') + "' +\n    'xxxxxx'\nend\n"},
      {"binary, one line", OneProperty([](B& b) {
         // Three bytes print as six hex digits between braces on the property's own line.
         b.Binary({1, 2, 0xAB});
       }),
       OneLine("{0102AB}")},
      {"binary, two lines",
       OneProperty([](B& b) { b.Binary(std::vector<std::uint8_t>(40, 0x5A)); }),
       "object Form1: TForm1\n  P = {\n    " + Repeat("5A", 32) + "\n    " + Repeat("5A", 8) +
           "}\nend\n"},
      {"set", OneProperty([](B& b) {
         // Set members print in stream order, joined by a comma and a space.
         b.Set({"akLeft", "akTop"});
       }),
       OneLine("[akLeft, akTop]")},
      {"empty set", OneProperty([](B& b) { b.Set({}); }), OneLine("[]")},
      {"list", OneProperty([](B& b) { b.List().Str("a").Int8(1).End(); }),
       "object Form1: TForm1\n  P = (\n    'a'\n    1)\nend\n"},
      {"list of strings", OneProperty([](B& b) { b.List().Str("a").Str("b").End(); }),
       "object Form1: TForm1\n  P = (\n    'a'\n    'b')\nend\n"},
      {"empty list", OneProperty([](B& b) { b.List().End(); }), OneLine("()")},
      {"collection", OneProperty([](B& b) {
         // The first item has no order value, so it prints as a bare "item", and its list holds
         // one property.
         b.Collection().List().Prop("Width").Int8(50).End();
         // An Int8 before the item's list is its order and prints as "item [3]". The two End calls
         // close the item's list and then the collection.
         b.Int8(3).List().Prop("Text").Str("x").End().End();
       }),
       "object Form1: TForm1\n  P = <\n    item\n      Width = 50\n    end\n    item [3]\n"
       "      Text = 'x'\n    end>\nend\n"},
      {"empty collection", OneProperty([](B& b) { b.Collection().End(); }), OneLine("<>")},
      {"flags and nesting",
       B().Object("TForm2", "Form2", kFormInherited)
           .Prop("Caption")
           .Str("x")
           .End()
           .Object("TPanel", "Panel1", kFormChildPos, 3)
           .End()
           .Object("TButton", "Button1")
           .Prop("Left")
           .Int8(8)
           .End()
           .End()
           .End()
           .Object("TFrame1", "Frame11", kFormInline)
           .End()
           .End()
           .Object("TEdit", "Edit1", kFormInherited | kFormChildPos, 300)
           .End()
           .End()
           .End()
           .Bytes(),
       "inherited Form2: TForm2\n  Caption = 'x'\n  object Panel1: TPanel [3]\n"
       "    object Button1: TButton\n      Left = 8\n    end\n  end\n"
       "  inline Frame11: TFrame1\n  end\n  inherited Edit1: TEdit [300]\n  end\nend\n"},
  };
}

// For each entry the decoder must report no error and consume the whole stream, so used equals its
// size, and it must print the exact text. The label tags any failure.
TEST(FormStream, EveryValueTypeFlagAndNestingPrintsAsTheIdeText) {
  for (const Case& c : WholeStreams()) {
    const DecodedForm form = DecodeFormStream(c.stream);
    EXPECT_EQ(form.error, "") << c.what;
    EXPECT_EQ(form.used, c.stream.size()) << c.what;
    EXPECT_EQ(Text(form), c.text) << c.what;
  }
}

// A broken stream, the text the decoder still prints for the part it read, and the exact error
// message with its offset.
struct Damage {
  const char* what;
  std::vector<std::uint8_t> stream;
  std::string text;  // what was decoded before the damage
  std::string error;
};

// Opens the form and property P, then opens the given number of lists without closing any, so the
// stream ends inside the lists unless the depth limit stops the decoder first.
std::vector<std::uint8_t> Nested(int lists) {
  B b;
  b.Object("TForm1", "Form1").Prop("P");
  for (int i = 0; i < lists; ++i) b.List();
  return b.Bytes();
}

// Each Object with one End closes only its property list, so every next object becomes a child of
// the last and the depth grows by one per loop.
std::vector<std::uint8_t> NestedObjects(int depth) {
  B b;
  for (int i = 0; i < depth; ++i) b.Object("T", "").End();
  return b.Bytes();
}

// Each case cuts or corrupts a stream at one point. In the wide-string case 0x80000000 two-byte
// characters need 0x100000000 bytes, so the needed size is reported past the 32-bit range.
std::vector<Damage> DamagedStreams() {
  // B(head) copies this opened form, so every case starts from the same bytes.
  const auto head = B().Object("TForm1", "Form1");  // 17 bytes with the signature
  return {
      {"no signature", B(false).Raw({'T', 'P', 'F', '1'}).Object("TForm1", "Form1").Bytes(), "",
       "Form stream: no TPF0 signature at offset 0x0"},
      {"empty resource", {}, "", "Form stream: no TPF0 signature at offset 0x0"},
      {"cut in a header", B().Raw({6, 'T', 'F'}).Bytes(), "",
       "Form stream: 0x6 bytes needed, 0x2 left at offset 0x5"},
      {"cut in a value", B(head).Prop("Left").Byte(4).Raw({1, 2}).Bytes(), "object Form1: TForm1\n",
       "Form stream: 0x4 bytes needed, 0x2 left at offset 0x17"},
      {"unknown value type", B(head).Prop("A").Int8(1).Prop("B").Byte(0x16).Bytes(),
       "object Form1: TForm1\n  A = 1\n", "Form stream: unknown value type 0x16 at offset 0x17"},
      {"binary longer than the stream", B(head).Prop("P").Byte(10).Le(0xFFFFFFF0, 4).Bytes(),
       "object Form1: TForm1\n", "Form stream: 0xFFFFFFF0 bytes needed, 0x0 left at offset 0x18"},
      {"wide string longer than the stream",
       B(head).Prop("P").Byte(18).Le(0x80000000, 4).Raw({0x41, 0}).Bytes(),
       "object Form1: TForm1\n", "Form stream: 0x100000000 bytes needed, 0x2 left at offset 0x18"},
      {"long string longer than the stream", B(head).Prop("P").Byte(12).Le(5, 4).Raw({'a'}).Bytes(),
       "object Form1: TForm1\n", "Form stream: 0x5 bytes needed, 0x1 left at offset 0x18"},
      {"set without its end", B(head).Prop("P").Byte(11).Short("a").Bytes(),
       "object Form1: TForm1\n", "Form stream: 0x1 bytes needed, 0x0 left at offset 0x16"},
      {"collection item without list marker",
       B(head).Prop("P").Collection().Int8(1).Str("x").Bytes(), "object Form1: TForm1\n",
       "Form stream: collection item without its list marker at offset 0x16"},
      {"child position not an integer", B().Byte(0xF2).Str("x").Bytes(), "",
       "Form stream: child position of value type 6 at offset 0x5"},
      {"lists nested too deep", Nested(300), "object Form1: TForm1\n",
       "Form stream: nesting deeper than 200 levels at offset 0xDC"},
      {"components nested too deep", NestedObjects(300),
       [] {
         // The decoder prints 201 nested object lines before it stops, indented two spaces per
         // level, so the deepest line carries 400 spaces.
         std::string t;
         for (int i = 0; i <= 200; ++i)
           t += std::string(2 * static_cast<std::size_t>(i), ' ') + "object T\n";
         return t;
       }(),
       "Form stream: nesting deeper than 200 levels at offset 0x328"},
      {"cut before the form's end", B(head).End().Object("TButton", "B1").End().End().Bytes(),
       "object Form1: TForm1\n  object B1: TButton\n  end\n",
       "Form stream: 0x1 bytes needed, 0x0 left at offset 0x1F"},
  };
}

// Only the error and the partial text are checked here; used is not.
TEST(FormStream, DamagePrintsWhatWasDecodedThenTheError) {
  for (const Damage& d : DamagedStreams()) {
    const DecodedForm form = DecodeFormStream(d.stream);
    EXPECT_EQ(form.error, d.error) << d.what;
    EXPECT_EQ(Text(form), d.text) << d.what;
  }
}

// Values compare in the precision of the original's type, as the form
// reader assigns them to a property of that type; integers and strings by value.
void ExpectSameValue(const FormValue& a, const FormValue& b, const std::string& where) {
  // Groups types the text cannot tell apart: an integer of any width can read back at another
  // width, and Extended and Double both print as plain decimals. Every other type maps to its own
  // number from 10 up, so it must come back as the same type.
  const auto kind = [](FormValueType t) {
    switch (t) {
      case FormValueType::Int8:
      case FormValueType::Int16:
      case FormValueType::Int32:
      case FormValueType::Int64:
        return 1;
      case FormValueType::Extended:
      case FormValueType::Double:
        return 2;
      case FormValueType::String:
      case FormValueType::LString:
      case FormValueType::WString:
      case FormValueType::Utf8String:
        return 3;
      default:
        return 10 + static_cast<int>(t);
    }
  };
  // The ASSERT ends only this call when the groups differ, because the fields compared below mean
  // nothing across groups.
  ASSERT_EQ(kind(a.type), kind(b.type)) << where;
  switch (kind(a.type)) {
    case 1:
      EXPECT_EQ(a.integer, b.integer) << where;
      return;
    case 2:
      // A Double original is compared after both values are rounded to double, so an Extended read
      // back from its text still matches. An Extended original is compared in full.
      if (a.type == FormValueType::Double) {
        EXPECT_EQ(static_cast<double>(a.real), static_cast<double>(b.real)) << where;
      } else {
        EXPECT_EQ(a.real, b.real) << where;
      }
      return;
    case 3:
      // Strings compare by the units FormStringUnits gives for each, so short, long, wide and
      // UTF-8 strings that hold the same characters are equal.
      EXPECT_EQ(FormStringUnits(a), FormStringUnits(b)) << where;
      return;
    default:
      break;
  }
  // For values of the same type every field is compared. Single and Date reals are compared at
  // their own precision, and lists and collection items are compared recursively with "[]" or
  // "<>.Name" added to the path.
  EXPECT_EQ(a.integer, b.integer) << where;
  if (a.type == FormValueType::Single) {
    EXPECT_EQ(static_cast<float>(a.real), static_cast<float>(b.real)) << where;
  }
  if (a.type == FormValueType::Date) {
    EXPECT_EQ(static_cast<double>(a.real), static_cast<double>(b.real)) << where;
  }
  EXPECT_EQ(a.text, b.text) << where;
  EXPECT_EQ(a.bytes, b.bytes) << where;
  EXPECT_EQ(a.set, b.set) << where;
  ASSERT_EQ(a.list.size(), b.list.size()) << where;
  for (std::size_t i = 0; i < a.list.size(); ++i)
    ExpectSameValue(a.list[i], b.list[i], where + "[]");
  ASSERT_EQ(a.items.size(), b.items.size()) << where;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(a.items[i].hasOrder, b.items[i].hasOrder) << where;
    EXPECT_EQ(a.items[i].order, b.items[i].order) << where;
    ASSERT_EQ(a.items[i].properties.size(), b.items[i].properties.size()) << where;
    for (std::size_t k = 0; k < a.items[i].properties.size(); ++k) {
      EXPECT_EQ(a.items[i].properties[k].name, b.items[i].properties[k].name) << where;
      ExpectSameValue(a.items[i].properties[k].value, b.items[i].properties[k].value,
                      where + "<>." + a.items[i].properties[k].name);
    }
  }
}

// Compares two component trees field by field and recurses into the children in order. The path
// grows by ".Prop" and "/Child", so a failure names its spot, for example "flags and
// nesting/Panel1/Button1.Left".
void ExpectSameComponent(const FormComponent& a, const FormComponent& b, const std::string& where) {
  EXPECT_EQ(a.flags, b.flags) << where;
  EXPECT_EQ(a.childPos, b.childPos) << where;
  EXPECT_EQ(a.className, b.className) << where;
  EXPECT_EQ(a.name, b.name) << where;
  ASSERT_EQ(a.properties.size(), b.properties.size()) << where;
  for (std::size_t i = 0; i < a.properties.size(); ++i) {
    EXPECT_EQ(a.properties[i].name, b.properties[i].name) << where;
    ExpectSameValue(a.properties[i].value, b.properties[i].value,
                    where + "." + a.properties[i].name);
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << where;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    ExpectSameComponent(a.children[i], b.children[i], where + "/" + a.children[i].name);
  }
}

std::string Joined(const DecodedForm& form) { return Text(form); }

// Decodes the stream, prints it, reads the text back into a stream and decodes that again. The
// trees are compared rather than the bytes, so an integer may come back at another width.
TEST(FormStream, TextReadsBackToTheSameComponentsAndValues) {
  for (const Case& c : WholeStreams()) {
    const DecodedForm original = DecodeFormStream(c.stream);
    const std::vector<std::uint8_t> again = FormTextToStream(Joined(original));
    const DecodedForm back = DecodeFormStream(again);
    EXPECT_EQ(back.error, "") << c.what;
    ExpectSameComponent(original.root, back.root, c.what);
  }
}

// Each text must throw EFormError with a message that names the line; returning without a throw is
// a failure.
TEST(FormStream, TextReaderNamesTheLineOfWhatItCannotRead) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"object Form1: TForm1\n  P = 'abc\nend\n", "Form text: unterminated string on line 2"},
      {"object Form1: TForm1\n  P = {0A1}\nend\n",
       "Form text: an odd number of hexadecimal digits on line 2"},
      {"object Form1: TForm1\n  P = (\n", "Form text: a value expected on line 3"},
      {"form Form1: TForm1\nend\n", "Form text: object, inherited or inline expected on line 1"},
  };
  for (const auto& c : cases) {
    try {
      (void)FormTextToStream(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EFormError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace quiva::testing
