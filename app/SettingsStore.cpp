#include "SettingsStore.h"

#include "processor/StudioProcessor.h"
#include "processor/XmlReader.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace
{
const juce::String rootTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::Identifier nameKey { "name" };
const juce::Identifier valKey { "val" };
constexpr int saveDelayMs = 3000;
// A damaged file's values read one by one: the framework keeps a handful, so this many is plenty, and
// reading them stays quick whatever the file holds.
constexpr int maxSalvagedValues = 64;

// The framework's base64 form of a memory block: its size in decimal, a dot, then the characters.
// The size is checked before the framework decodes it, as the framework allocates it unchecked.
bool isRestorableEncodedState (const juce::String& text)
{
    constexpr auto maxStateBytes = (juce::int64) Studio::stateXmlLimits.maxBytes + 9;
    const auto dot = text.indexOfChar ('.');
    const auto digits = text.substring (0, dot);
    if (dot <= 0 || dot > 10 || ! digits.containsOnly ("0123456789") || digits.getLargeIntValue() > maxStateBytes)
        return false;
    juce::MemoryBlock state;
    return state.fromBase64Encoding (text) && StudioProcessor::isRestorableState (state.getData(), state.getSize());
}

bool isWholeNumber (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}

std::unique_ptr<juce::XmlElement> readText (const juce::String& text)
{
    return Studio::readXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), Studio::settingsXmlLimits);
}

juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A value the way the user knows it.
juce::String describe (const juce::String& key)
{
    if (key == "audioSetup")
        return "the audio and MIDI device setup";
    if (key == "filterState")
        return "the studio's state (program, patterns and track sheet)";
    if (key == "windowX" || key == "windowY")
        return "the window position";
    if (key == "lastStateFile")
        return "the place of the last state file";
    if (key == "shouldMuteInput")
        return "the input muting";
    if (key.isEmpty())
        return "a value without a name";
    return "the value \"" + key + "\"";
}

// The text the store keeps for one "VALUE" element, or nothing when the element does not read as a
// value the framework can use. XML values (the device setup) are kept as the framework keeps them:
// written out on one line.
std::optional<juce::String> valueText (const juce::String& key, const juce::XmlElement& value)
{
    const auto* child = value.getFirstChildElement();
    auto text = child != nullptr ? singleLine (*child) : value.getStringAttribute (valKey);
    if (key == "filterState")
        return isRestorableEncodedState (text) ? std::optional (text) : std::nullopt;
    if (key == "windowX" || key == "windowY")
        return isWholeNumber (text) ? std::optional (text) : std::nullopt;
    if (key == "audioSetup")
    {
        // Empty until a device has been picked.
        if (text.isEmpty())
            return text;
        if (child == nullptr)
            if (const auto setup = readText (text))
                return setup->hasTagName ("DEVICESETUP") ? std::optional (singleLine (*setup)) : std::nullopt;
        return child != nullptr && child->hasTagName ("DEVICESETUP") ? std::optional (text) : std::nullopt;
    }
    return text;
}

// A well-formed settings file's values, or each "VALUE" element of a damaged one read on its own.
struct Salvage
{
    juce::StringPairArray taken;
    juce::StringArray dropped;
    bool isSettings = true;

    void take (const juce::XmlElement& value)
    {
        const auto key = value.getStringAttribute (nameKey);
        if (const auto text = key.isEmpty() ? std::nullopt : valueText (key, value))
            taken.set (key, *text);
        else
            drop (key);
    }

    void drop (const juce::String& key) { dropped.addIfNotAlreadyThere (describe (key)); }
};

// The name of a "VALUE" element that does not read, for the box: what follows its name="...
juce::String nameIn (std::string_view piece)
{
    for (const char quote : { '"', '\'' })
    {
        const std::string mark = std::string ("name=") + quote;
        const auto at = piece.find (mark);
        if (at == std::string_view::npos)
            continue;
        const auto start = at + mark.size();
        const auto end = piece.find (quote, start);
        if (end != std::string_view::npos && end - start <= 64)
            return Studio::xmlText (juce::String::fromUTF8 (piece.data() + start, (int) (end - start)));
    }
    return {};
}

// Each "VALUE" element of a damaged file: from one "<VALUE" to the next, the last one up to the root's
// end; those after the first maxSalvagedValues are left out.
void salvagePieces (std::string_view text, Salvage& salvage)
{
    const auto isStart = [text] (size_t at) {
        const auto after = at + 6;
        return after < text.size() && (std::strchr (" \t\r\n/>", text[after]) != nullptr);
    };
    std::vector<size_t> starts; // with, when there are more, the start of the first left out
    bool more = false;
    for (auto at = text.find ("<VALUE"); at != std::string_view::npos && ! more; at = text.find ("<VALUE", at + 6))
        if (isStart (at))
        {
            more = (int) starts.size() == maxSalvagedValues;
            starts.push_back (at);
        }

    salvage.isSettings = ! starts.empty() || text.find ("<" + rootTag.toStdString()) != std::string_view::npos;
    for (size_t i = 0; i + (more ? 1 : 0) < starts.size(); ++i)
    {
        auto piece = text.substr (starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string_view::npos);
        if (i + 1 == starts.size())
            piece = piece.substr (0, piece.rfind ("</" + rootTag.toStdString()));
        const auto value = Studio::readXml (piece.data(), piece.size(), Studio::settingsXmlLimits);
        if (value != nullptr && value->hasTagName (valueTag))
            salvage.take (*value);
        else
            salvage.drop (nameIn (piece));
    }
    if (more)
        salvage.dropped.add ("the values after the first " + juce::String (maxSalvagedValues));
}

Salvage readSettings (const juce::MemoryBlock& bytes)
{
    Salvage salvage;
    const std::string_view text (static_cast<const char*> (bytes.getData()),
                                 std::min (bytes.getSize(), Studio::settingsXmlLimits.maxBytes));
    if (const auto root = Studio::readXml (bytes.getData(), bytes.getSize(), Studio::settingsXmlLimits))
    {
        salvage.isSettings = root->hasTagName (rootTag);
        if (salvage.isSettings)
            for (const auto* value : root->getChildWithTagNameIterator (valueTag))
                salvage.take (*value);
        return salvage;
    }
    salvagePieces (text, salvage);
    if (bytes.getSize() > Studio::settingsXmlLimits.maxBytes && salvage.isSettings)
        salvage.dropped.add ("whatever followed the first megabyte");
    return salvage;
}

// Whether the folder takes a file: tried, as permissions alone do not tell (a read-only disk, a
// folder that cannot be made).
bool folderTakesFiles (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    const juce::TemporaryFile probe (file);
    return juce::FileOutputStream (probe.getFile()).openedOk();
}

// The character a reference at the start of `text` ("&#...;") names, and its length; -1 when malformed.
std::pair<int64_t, int> referenceAt (juce::String::CharPointerType text)
{
    if (text.compareUpTo (juce::CharPointer_ASCII ("&#"), 2) != 0)
        return { -1, 0 };
    const auto ref = juce::String (text + 2).upToFirstOccurrenceOf (";", false, false);
    const bool hex = ref.startsWithChar ('x');
    const auto digits = hex ? ref.substring (1) : ref;
    if (digits.isEmpty() || digits.length() > 7 || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789")
        || ! juce::String (text + 2 + ref.length()).startsWithChar (';'))
        return { -1, 0 };
    return { hex ? digits.getHexValue64() : digits.getLargeIntValue(), ref.length() + 3 };
}

// The framework's XML writer spells every character beyond ASCII as a reference, and so also those XML
// does not allow (a control character in a folder's name, surrogates in a device's name). As with
// every text the studio keeps, a pair of surrogates becomes its character, a control character is
// dropped and any other becomes U+FFFD, so that the value reads back.
juce::String withAllowedReferences (const juce::String& frameworkXml)
{
    juce::String out;
    for (auto p = frameworkXml.getCharPointer(); ! p.isEmpty();)
    {
        const auto [code, length] = referenceAt (p);
        if (length == 0)
        {
            out += p.getAndAdvance();
            continue;
        }
        const auto [low, lowLength] = referenceAt (p + length);
        if (code >= 0xd800 && code <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
        {
            out << "&#" << (0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00)) << ';';
            p += length + lowLength;
            continue;
        }
        if (Studio::isXmlCharacter ((juce::juce_wchar) code) && code <= 0x10ffff)
            out << juce::String (p, (size_t) length);
        else if (code >= 0x20)
            out << "&#65533;";
        p += length;
    }
    return out;
}

// A value the framework stored as XML goes into the file as an element, as the framework writes it.
std::unique_ptr<juce::XmlElement> asElement (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return {};
    return readText (withAllowedReferences (value));
}

juce::String joined (const juce::StringArray& items)
{
    if (items.size() <= 1)
        return items.joinIntoString ({});
    return items.joinIntoString (", ", 0, items.size() - 1) + " and " + items[items.size() - 1];
}
} // namespace

Studio::SettingsStore::SettingsStore (juce::File settingsFile) : file (std::move (settingsFile)) {}

Studio::SettingsStore::~SettingsStore() { stopTimer(); }

Studio::SettingsStore::Report Studio::SettingsStore::load()
{
    Report report;
    keepable = folderTakesFiles (file);
    report.cannotKeep = ! keepable;
    if (! file.existsAsFile())
        return report;

    juce::MemoryBlock bytes;
    bool readable = false;
    {
        juce::FileInputStream in (file);
        readable = in.openedOk();
        // One byte beyond the limit tells a file that is too large.
        bytes.setSize ((size_t) juce::jlimit<juce::int64> (0, (juce::int64) settingsXmlLimits.maxBytes + 1, in.getTotalLength()));
        if (readable)
            bytes.setSize ((size_t) std::max (0, in.read (bytes.getData(), bytes.getSize())));
    }
    const auto salvage = readSettings (bytes);

    const auto aside = file.getSiblingFile (file.getFileName() + ".refused").getNonexistentSibling (true);
    if (! salvage.isSettings || ! readable)
    {
        report.notSettings = true;
        if (keepable && file.moveFileTo (aside))
            report.keptAs = aside;
        return report;
    }

    {
        const juce::ScopedLock locked (getLock());
        getAllProperties().addArray (salvage.taken);
    }
    report.dropped = salvage.dropped;
    // The old file goes aside and what was taken is written in its place soon, so that the next start
    // has nothing to say.
    if (! report.dropped.isEmpty() && keepable && file.moveFileTo (aside))
    {
        report.keptAs = aside;
        propertyChanged();
    }
    return report;
}

juce::String Studio::SettingsStore::Report::message (const juce::File& settingsFile) const
{
    juce::StringArray parts;
    if (notSettings)
        parts.add ("The saved settings could not be used, so the studio starts with its defaults.");
    else if (! dropped.isEmpty())
        parts.add ("Some of the saved settings could not be used and were left out: " + joined (dropped)
                   + ". Everything else was kept.");
    if (keptAs != juce::File())
        parts.add ("The old file is kept as \"" + keptAs.getFileName() + "\" in " + keptAs.getParentDirectory().getFullPathName() + ".");
    if (cannotKeep)
        parts.add ("The settings cannot be kept: " + settingsFile.getParentDirectory().getFullPathName()
                   + " cannot be written to. The studio starts with what it could read; what changes now is lost when it ends.");
    return parts.joinIntoString (" ");
}

juce::Result Studio::SettingsStore::saveIfNeeded()
{
    const juce::ScopedLock locked (getLock());
    stopTimer();
    if (! changed)
        return juce::Result::ok();

    juce::XmlElement doc (rootTag);
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = doc.createNewChildElement (valueTag);
        value->setAttribute (nameKey, xmlText (values.getAllKeys()[i]));
        if (auto element = asElement (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute (valKey, xmlText (values.getAllValues()[i]));
    }

    const auto failed = [this] (const juce::String& why) {
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" could not be written (" + why + ")");
    };
    if (! file.getParentDirectory().createDirectory())
        return failed ("its folder cannot be made");
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.openedOk())
        {
            doc.writeTo (out);
            out.flush();
        }
        if (out.getStatus().failed())
            return failed (out.getStatus().getErrorMessage());
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return failed ("it could not be replaced");
    changed = false;
    return juce::Result::ok();
}

void Studio::SettingsStore::propertyChanged()
{
    changed = true;
    startTimer (saveDelayMs);
}

void Studio::SettingsStore::timerCallback() { saveIfNeeded(); }
