#pragma once
// XMLBuilder: writes an indented XML request fragment line by line into one byte buffer and hands
// it over as a BSTR. No tree, no parsing: callers open and close aggregates in order themselves.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ola/OLAAmount.h"
#include "ola/OLABuffer.h"
#include "ola/OLAPrecisionInteger.h"
#include "ola/OLAString.h"
#include "platform/WinTypes.h"

/// Writer of request documents.
///
/// Text rules:
/// - Every line ends in one line feed; no carriage return, declaration or byte-order mark.
/// - Indented lines start with two blanks per level while the host switch
///   "NetworkAdapter.IndentXML" of "ZRSSettings" is on; it is asked afresh for every indented
///   line. A level of zero or below indents nothing.
/// - Element text is escaped (`> < & ' 0x92 "` become `&gt; &lt; &amp; &apos; &apos; &quot;`) and
///   then filtered to TAB, LF and 0x20-0x7F, so it always leaves as 7-bit text. Attribute values
///   are escaped, carry TAB, LF and CR as `&#9;`, `&#10;`, `&#13;` (a reader would turn them
///   raw into blanks) and lose the other control bytes. Names are written as given: callers pass
///   valid XML names.
/// - An element is never written in the empty-element form: `<Name></Name>`.
/// - A CDATA text holding "]]>" is split into two sections there, and a comment text never
///   holds "--" or ends in "-" (a blank goes between), so no text can end its section early.
///
/// Results: kOk (0) written; kNoBuffer (3) the builder has no buffer (its creation failed) and
/// nothing was written; kSkippedEmpty (1) and kNoValue (2) as the operations below say. A piece
/// the buffer refuses (size limit, memory) is left out and the operation still gives kOk, but
/// the builder remembers it: `Failed()` then says the document is not whole and must not be
/// sent. Nothing throws except the BSTR conversions (`_com_error`, see each).
///
/// Example:
/// @code
///   XMLBuilder builder(1, 4096);
///   OLAString attributes[16] = {"version", "1", ""};
///   builder.BeginAggregate("BVSyncMsgsRq", attributes);   // `  <BVSyncMsgsRq version="1">`
///   builder.AddElement("CompanyUID", OLAString("A&B"));   // `    <CompanyUID>A&amp;B</CompanyUID>`
///   builder.EndAggregate("BVSyncMsgsRq");                 // `  </BVSyncMsgsRq>`
///   BSTR xml = nullptr;
///   builder.CopyToBSTR(&xml);                             // caller frees with SysFreeString
/// @endcode
class XMLBuilder {
 public:
  static constexpr int kOk = 0;
  /// `AddHostAmountElement`: the host's text is empty and the caller asked to skip it.
  static constexpr int kSkippedEmpty = 1;
  /// The amount and precision operations: no valid value or no text to write.
  static constexpr int kNoValue = 2;
  static constexpr int kNoBuffer = 3;

  /// Level `level` (may be negative), buffer of `capacity` bytes growing by `capacity`.
  XMLBuilder(std::int32_t level, std::uint32_t capacity);
  /// Level 0, buffer of 51,200 bytes growing by 51,200.
  XMLBuilder();
  XMLBuilder(const XMLBuilder&) = delete;
  XMLBuilder& operator=(const XMLBuilder&) = delete;

  // Virtual operations, in their table order.

  /// Releases the buffer, which zeroes its bytes first.
  virtual ~XMLBuilder();

  /// Indented start tag with attributes and a line feed; level + 1. `attributes` is read in
  /// pairs (name, value) up to the first pair whose name is empty, so it must hold such an
  /// empty name after its last pair; null or an empty first name gives a tag without attributes.
  /// Example: {"version", "1", ""} gives `<Name version="1">`.
  virtual int BeginAggregate(const OLAString& name, const OLAString* attributes);
  /// Indented start tag and a line feed; level + 1.
  virtual int BeginAggregate(const OLAString& name);
  /// Level - 1, then the indented end tag of `name` (not compared with the open aggregate).
  virtual int EndAggregate(const OLAString& name);
  /// The bytes of `text` up to its NUL, unchanged, without indentation or line feed; null
  /// writes nothing.
  virtual int AppendText(const char* text);
  /// `text`, escaped and filtered as element text when `escape`; a line feed when `newline`.
  virtual int AppendText(const OLAString& text, bool newline, bool escape);
  /// `count` line feeds; none for 0 or less.
  virtual int AppendNewLines(short count);
  /// `<name>NOT DONE</name>`.
  virtual int AddNotDoneElement(const OLAString& name);
  /// `AddComment` of label + ": " + text.
  virtual int AddLabeledComment(const OLAString& label, const OLAString& text);
  /// The BSTR text (up to its first NUL; null counts as empty) converted to the ANSI code page,
  /// then the `OLAString` form. Throws `_com_error(E_OUTOFMEMORY)` when the text cannot be
  /// copied (memory, or more than 32,766 characters).
  virtual int AddElement(const OLAString& name, BSTR text);
  /// Indented `<name>text</name>` and a line feed; text escaped and filtered.
  virtual int AddElement(const OLAString& name, const OLAString& text);
  /// As the BSTR form of `AddElement`, then the `OLAString` form of `AddCDataElement`.
  virtual int AddCDataElement(const OLAString& name, BSTR text);
  /// Indented `<name><![CDATA[text]]></name>` and a line feed; the text is neither escaped
  /// nor filtered, but each "]]>" inside it splits the section (`]]]]><![CDATA[>`).
  virtual int AddCDataElement(const OLAString& name, const OLAString& text);
  /// `name:value` and a line feed; no indentation, no escaping.
  virtual int AppendNameValueLine(const OLAString& name, const OLAString& value);
  /// Indented `<!--text-->` and a line feed, with a blank put between two dashes in a row and
  /// after a final dash.
  virtual int AddComment(const OLAString& text);
  /// `<text>` and a line feed; no indentation, level unchanged.
  virtual int AppendTagLine(const OLAString& text);
  /// "%d" of `value`: -2147483648 gives `<name>-2147483648</name>`.
  virtual int AddIntElement(const OLAString& name, std::int32_t value);
  /// "%ld" of a 32-bit long, the same text as "%d".
  virtual int AddLongElement(const OLAString& name, LONG value);
  /// "%.*f" of `value` with `decimals` places, six when `decimals` is negative: (2.5, 2) gives
  /// "2.50", (2.5, 0) gives "2". A text of any length is written whole; one too long for an
  /// element text (over 32,766 characters), or one the formatter cannot print (a precision near
  /// INT_MAX), is refused: nothing written, kNoValue.
  virtual int AddFixedElement(const OLAString& name, double value, std::int32_t decimals);
  /// "%.15g" of `value`, exponents with a sign and three digits: 0.1 gives "0.1", 1e18 gives
  /// "1e+018", 1e-5 gives "1e-005".
  virtual int AddDoubleElement(const OLAString& name, double value);
  /// The host amount's text (after `SetFlag(VARIANT_TRUE)`) as an `AddElement`, with the third
  /// character from the end made a "." unless it is one or a digit ("1234,56" -> "1234.56"; texts
  /// under three characters stay as they are). Returns `GetAmountText`'s result (0), kSkippedEmpty when
  /// `skipIfEmpty` is non-zero and the text is empty (nothing written), or the failing host
  /// call's negative HRESULT (nothing written). Takes over one reference to `amount` and
  /// releases it. Throws `_com_error(E_POINTER)` for a null `amount`.
  virtual int AddHostAmountElement(const OLAString& name, struct IHostAmount* amount, std::int32_t skipIfEmpty);
  /// The amount's `ToText` ("-1234.5"); kNoValue and nothing written when it is not valid (scale above
  /// 29) or its text is empty or cannot be made.
  virtual int AddAmountElement(const OLAString& name, OLAAmount value);
  /// As `AddAmountElement`, for any precision integer.
  virtual int AddPrecisionElement(const OLAString& name, OLAPrecisionInteger value);
  /// The compact text of the automation date (OLADateTime::ToCompactText): 42535.75 gives
  /// "20160614T180000+0000", 42535.0 gives "20160614". A date outside 1 January 100 to
  /// 31 December 9999 writes an element with an empty text.
  virtual int AddDateTimeElement(const OLAString& name, DATE date);
  /// As `AddDateTimeElement`, with the computer's zone at that date stamped on it first, so the
  /// time part carries the local offset: 42535.75 five hours west gives "20160614T180000-0400".
  virtual int AddLocalDateTimeElement(const OLAString& name, DATE date);
  /// "YYYYMMDD" of the automation date, the year without leading zeros: 42535.75 gives
  /// "20160614", a date in the year 100 "1000101"; outside the supported range "00000".
  virtual int AddDateElement(const OLAString& name, DATE date);
  /// The same as `AddPrecisionElement`.
  virtual int AddDecimalElement(const OLAString& name, OLAPrecisionInteger value);
  /// "Y" when `value` is VARIANT_TRUE (-1), "N" for anything else.
  virtual int AddYesNoElement(const OLAString& name, VARIANT_BOOL value);
  /// After `address->Prepare()` (its failure ignored): nothing when the nine fields are all empty,
  /// else the aggregate `name` with "Addr1".."Addr4", "City", "State", "PostalCode", "Country",
  /// "Note" for each non-empty field, through `AddElement`. Takes over one reference to `address`
  /// and releases it. Throws `_com_error` with E_POINTER for a null `address`, and with a failing
  /// getter's HRESULT, the address and IID_IHostAddress (lines written before it stay).
  virtual void AddAddressAggregate(const OLAString& name, struct IHostAddress* address);
  /// Writes the document so far to the path the host's file redirection gives for `path`
  /// (text mode: each line feed becomes CR LF in the file), replacing the file. The builder is
  /// unchanged; a file that cannot be opened is silently skipped.
  virtual void DumpToFile(const OLAString& path);
  /// `DumpToFile` for "dump.xml" in the temporary folder: TEMP, else TMP, else ".".
  virtual void DumpToTempFile();

  // Non-virtual operations.

  /// One attribute of the literal form of `BeginAggregate`: its name as plain text (a literal,
  /// as a rule) and its value as plain text or an `OLAString`. Neither is copied: both must
  /// outlive the call, which a braced list in the call itself guarantees.
  class Attribute {
   public:
    Attribute(const char* name, const char* value);
    Attribute(const char* name, const OLAString& value);
    std::string_view Name() const { return name_; }
    std::string_view Value() const { return value_; }

   private:
    std::string_view name_;
    std::string_view value_;
  };

  // Names given as plain text (literals, as the request builder gives them) are written from
  // where they stand, with no `OLAString` made for them, and so without a heap block each. They
  // write what the `OLAString` forms write: a null text counts as empty, and a text over 32,766
  // characters as empty too, as the `OLAString` made of it would be.

  int BeginAggregate(const char* name);
  int BeginAggregate(const char* name, const OLAString* attributes);
  /// The attributes in list order up to the first one with an empty name, as with the array.
  /// Example: BeginAggregate("ReconFundingSyncRq", {{"token", token}, {"refresh", "TRUE"}}).
  int BeginAggregate(const char* name, std::initializer_list<Attribute> attributes);
  int EndAggregate(const char* name);
  int AddElement(const char* name, const OLAString& text);
  int AddElement(const char* name, BSTR text);

  /// Stores a new BSTR holding the document (converted with the thread's ANSI code page) into
  /// `*result`; the caller frees it. An empty document gives a null BSTR. Throws `_com_error`:
  /// E_POINTER for a null `result`, E_INVALIDARG for a document too long to convert,
  /// E_OUTOFMEMORY when the string cannot be made. The document stays; the call may be repeated.
  void CopyToBSTR(BSTR* result) const;
  /// Zeroes the document's bytes and starts it over, empty, at the first byte; the level stays.
  /// The new document has lost nothing (`Failed()` is false again, unless there is no buffer).
  void ResetDocument();

  /// True once the document lost a piece, and from then on: the builder has no buffer, the
  /// buffer refused an append (size limit or memory), a name it was given was empty (a name that
  /// could not be made), a labelled comment could not be made whole, or a caller reported with
  /// `NoteFailure` that a text meant for the document could not be made. The operations go on
  /// writing what they can; the caller must not hand such a document out.
  bool Failed() const { return m_failed; }
  /// For callers: a name or text meant for this document could not be made (memory, or too long
  /// for an `OLAString`), so the document is not whole.
  void NoteFailure() { m_failed = true; }

  /// Current nesting level: indentation units in front of the next indented line.
  std::int32_t GetLevel() const { return m_level; }
  /// The buffer holding the document, or null when it could not be created.
  const OLABuffer* GetDocument() const { return m_buffer; }

  /// Replaces each special byte by its entity (see the class comment). Returns false when the
  /// result would pass 32,766 characters or cannot be stored: the text is then left empty,
  /// never half escaped. Maximum length and CDATA flag stay.
  static bool EscapeText(OLAString& text);
  /// Drops every byte but TAB, LF and 0x20-0x7F. Maximum length and CDATA flag stay.
  static void StripControlChars(OLAString& text);
  /// Entity name (without "&" and ";") of a special byte, e.g. "amp" for '&'; null for others.
  static const char* FindEntity(unsigned char byte);

 protected:
  /// Internal steps shared with the typed operations. Each gives kNoBuffer without a buffer, else kOk.

  /// Asks the indentation switch; when on, appends two blanks per unit for `units` > 0.
  int WriteIndent(std::int32_t units);
  /// "<" tag ">".
  int WriteStartTag(const OLAString& tag);
  /// "</" tag ">".
  int WriteEndTag(const OLAString& tag);
  /// Indent at the current level, `<name>`, the text unchanged, `</name>`, line feed.
  int WriteElement(const OLAString& name, const OLAString& text);
  /// As `WriteElement`, the text escaped and filtered on its way into the buffer.
  int WriteEscapedElement(const OLAString& name, const OLAString& text);
  /// `text` as an `OLAString` for the document; one that could not be made (memory) is noted as
  /// a lost piece (`Failed()`), so an empty element never stands in for it unnoticed.
  OLAString MadeText(const char* text);

  OLABuffer* m_buffer;
  std::int32_t m_level;

 private:
  bool m_failed;

  // One element line: indentation, start tag, the text (escaped and filtered, or as it is), end tag.
  int WriteElementLine(std::string_view name, const OLAString& text, bool escape);
  // Indentation, then level + 1, then the start tag with the attributes of either list form.
  template <class Attributes>
  int OpenAggregate(std::string_view name, const Attributes& attributes);
  int CloseAggregate(std::string_view name);
  void Dump(const OLAString& path, int sourceLine);
};
