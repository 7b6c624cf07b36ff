// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "GroupListJson.h"
#include "JsonValues.h"

namespace {

// Line and column (from 1, in characters) of a byte offset into UTF-8 text.
std::string PlaceOf(const QByteArray& json, qsizetype nOffset) {
    int nLine = 1;
    int nColumn = 1;
    // The size bound keeps an offset past the end from reading outside the text.
    for (qsizetype i = 0; i < nOffset && i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        if (byte == '\n') {
            ++nLine;
            nColumn = 1;
        } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte
            ++nColumn;
        }
    }
    return "line " + std::to_string(nLine) + ", column " + std::to_string(nColumn);
}

// Walks a parsed document, remembering where it is for the first value that does not fit.
class CDocumentReader {
public:
    bool ReadDocument(const QJsonObject& document, CSyncGroupList& list);
    const std::string& Error() const { return m_strError; }

private:
    bool ReadGroup(const QJsonValue& value, const std::string& strPath, CSyncGroup& group);
    bool ReadPair(const QJsonValue& value, const std::string& strPath, CSyncPair& pair);
    bool ReadFigures(const QJsonValue& value, const std::string& strPath, CSyncPair& pair);
    // The object at strPath with exactly these fields, and any of the optional ones.
    bool Fields(const QJsonValue& value, const std::string& strPath,
                std::initializer_list<const char*> keys, QJsonObject& object,
                std::initializer_list<const char*> optionalKeys = {});
    // One field through a reader of JsonValues.h.
    template <class T, class Reader>
    bool Take(const QJsonObject& object, const std::string& strPath, const char* szKey, T& target,
              Reader read) {
        // The reader's reason is prefixed with the field's full path, such as
        // "groups[0].pairs[1].source: " followed by it.
        std::string strWhy;
        return read(object.value(QLatin1String(szKey)), target, strWhy) ||
               Fail(Join(strPath, szKey), strWhy);
    }
    static std::string Join(const std::string& strPath, const char* szKey) {
        // Fields of the document itself have an empty path, so they are named alone, as "version".
        return strPath.empty() ? szKey : strPath + "." + szKey;
    }
    bool Fail(const std::string& strPath, const std::string& strWhy) {
        // Each caller returns false at once after this, so the message kept is that of the first
        // value that fails.
        m_strError = strPath.empty() ? strWhy : strPath + ": " + strWhy;
        return false;
    }

    std::string m_strError;
};

bool CDocumentReader::Fields(const QJsonValue& value, const std::string& strPath,
                             std::initializer_list<const char*> keys, QJsonObject& object,
                             std::initializer_list<const char*> optionalKeys) {
    // A failure leaves object as it was; callers stop before reading it.
    if (!value.isObject()) {
        return Fail(strPath, "expected an object");
    }
    object = value.toObject();
    // The first field that is not one of keys, if any: a misspelt name is named with the
    // field it leaves missing.
    std::string strUnknown;
    const auto named = [](std::initializer_list<const char*> names, const QString& strKey) {
        return std::any_of(names.begin(), names.end(),
                           [&strKey](const char* szKey) { return strKey == QLatin1String(szKey); });
    };
    // Only the first unknown key met is kept for the message.
    for (const QString& strKey : object.keys()) {
        if (!named(keys, strKey) && !named(optionalKeys, strKey)) {
            strUnknown = strKey.toStdString();
            break;
        }
    }
    // A missing field is reported before an unknown one: "sorce" for "source" gives: the field
    // "source" is missing ("sorce" is not a field).
    for (const char* szKey : keys) {
        if (!object.contains(QLatin1String(szKey))) {
            return Fail(strPath,
                        "the field \"" + std::string(szKey) + "\" is missing" +
                            (strUnknown.empty() ? std::string()
                                                : " (\"" + strUnknown + "\" is not a field)"));
        }
    }
    // Reached only when every required field is there.
    if (!strUnknown.empty()) {
        return Fail(strPath, "unknown field \"" + strUnknown + "\"");
    }
    return true;
}

// toString() of a missing or non-string format is empty, so it fails here too.
bool CDocumentReader::ReadDocument(const QJsonObject& document, CSyncGroupList& list) {
    // The format and version first, so that a newer document is named as such.
    if (document.value(QStringLiteral("format")).toString() !=
        QLatin1String(kGroupListJsonFormat)) {
        return Fail("format", "this is not a folvex group list (\"format\" must be \"" +
                                  std::string(kGroupListJsonFormat) + "\")");
    }
    int32_t nVersion = 0;
    std::string strWhy;
    // A version that NumberFromJson cannot read as an int32_t is reported under "version" with its
    // reason.
    if (!NumberFromJson(document.value(QStringLiteral("version")), nVersion, strWhy)) {
        return Fail("version", strWhy);
    }
    // Checked before the fields, so a newer document with fields unknown here is named as newer
    // rather than as having an unknown field.
    if (nVersion > kGroupListJsonVersion) {
        return Fail("version", "the document is for a newer folvex (version " +
                                   std::to_string(nVersion) + "; this one reads " +
                                   std::to_string(kGroupListJsonVersion) + ")");
    }
    if (nVersion < 1) {
        return Fail("version", "there is no version " + std::to_string(nVersion));
    }
    QJsonObject checked;
    // checked is not used further; the call only enforces the three top-level fields, with
    // messages carrying no path prefix.
    if (!Fields(document, {}, {"format", "version", "groups"}, checked)) {
        return false;
    }
    const QJsonValue groups = document.value(QStringLiteral("groups"));
    if (!groups.isArray()) {
        return Fail("groups", "expected an array");
    }
    const QJsonArray array = groups.toArray();
    // The index goes into the path, so a fault in the third group is reported as "groups[2]...".
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto group = std::make_unique<CSyncGroup>();
        if (!ReadGroup(array.at(i), "groups[" + std::to_string(i) + "]", *group)) {
            return false;
        }
        // The list takes ownership; a failing group is dropped with its unique_ptr and never
        // added.
        list.AddTail(std::move(group));
    }
    return true;
}

bool CDocumentReader::ReadGroup(const QJsonValue& value, const std::string& strPath,
                                CSyncGroup& group) {
    QJsonObject object;
    // The name is read only once the group's fields are known to be exactly name and pairs.
    if (!Fields(value, strPath, {"name", "pairs"}, object) ||
        !Take(object, strPath, "name", group.m_strName, TextFromJson)) {
        return false;
    }
    const QJsonValue pairs = object.value(QStringLiteral("pairs"));
    if (!pairs.isArray()) {
        return Fail(strPath + ".pairs", "expected an array");
    }
    const QJsonArray array = pairs.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto pair = std::make_unique<CSyncPair>();
        if (!ReadPair(array.at(i), strPath + ".pairs[" + std::to_string(i) + "]", *pair)) {
            return false;
        }
        group.m_listPairs.AddTail(std::move(pair));
    }
    return true;
}

bool CDocumentReader::ReadPair(const QJsonValue& value, const std::string& strPath,
                               CSyncPair& pair) {
    QJsonObject object;
    // Mirror removes files: only true turns it on, and anything but true or false is refused
    // rather than read as one of them. Verify is read the same way.
    const auto onOff = [](const QJsonValue& v, bool& bOn, std::string& why) {
        if (v.isUndefined() || v.isBool()) {
            bOn = v.toBool(false);
            return true;
        }
        why = "expected true or false";
        return false;
    };
    // The reads run in this order and stop at the first failure; a partly filled pair is then
    // dropped by ReadGroup.
    return Fields(value, strPath,
                  {"source", "destination", "exclude", "subFolders", "checkDestinationDate",
                   "onlyNewer", "overwriteRHS", "bothWays", "lastCopy", "figures"},
                  object, {"mirror", "verify"}) &&
           Take(object, strPath, "source", pair.m_strSource, TextFromJson) &&
           Take(object, strPath, "destination", pair.m_strDestination, TextFromJson) &&
           Take(object, strPath, "exclude", pair.m_strExclude, TextFromJson) &&
           Take(object, strPath, "subFolders", pair.m_bSubFolders, OptionFromJson) &&
           Take(object, strPath, "checkDestinationDate", pair.m_bCheckDestDate, OptionFromJson) &&
           Take(object, strPath, "onlyNewer", pair.m_bOnlyNewer, OptionFromJson) &&
           Take(object, strPath, "overwriteRHS", pair.m_bOverwriteRHS, OptionFromJson) &&
           Take(object, strPath, "bothWays", pair.m_bBothWays, OptionFromJson) &&
           Take(object, strPath, "mirror", pair.m_extras.bMirror, onOff) &&
           Take(object, strPath, "verify", pair.m_extras.bVerify, onOff) &&
           Take(object, strPath, "lastCopy", pair.m_timeLastCopy, DateFromJson) &&
           ReadFigures(object.value(QStringLiteral("figures")), strPath + ".figures", pair);
}

bool CDocumentReader::ReadFigures(const QJsonValue& value, const std::string& strPath,
                                  CSyncPair& pair) {
    // Take gets a single callable per target, so these fix which NumberFromJson applies for
    // unsigned and signed members.
    const auto u32 = [](const QJsonValue& v, uint32_t& n, std::string& why) {
        return NumberFromJson(v, n, why);
    };
    const auto i32 = [](const QJsonValue& v, int32_t& n, std::string& why) {
        return NumberFromJson(v, n, why);
    };
    QJsonObject object;
    // All eight figures are required and none is optional, so a missing or extra one fails the
    // whole document.
    return Fields(value, strPath,
                  {"filesFound", "folders", "filesCopied", "bytesCopied", "elapsedMs", "errors",
                   "lastError", "reserved"},
                  object) &&
           Take(object, strPath, "filesFound", pair.m_nFilesFound, u32) &&
           Take(object, strPath, "folders", pair.m_nDirectories, u32) &&
           Take(object, strPath, "filesCopied", pair.m_nFilesCopied, u32) &&
           Take(object, strPath, "bytesCopied", pair.m_dwBytesCopied, u32) &&
           Take(object, strPath, "elapsedMs", pair.m_dwElapsedMs, u32) &&
           Take(object, strPath, "errors", pair.m_nErrors, i32) &&
           Take(object, strPath, "lastError", pair.m_nLastError, i32) &&
           Take(object, strPath, "reserved", pair.m_dwReserved, u32);
}

}  // namespace

// Reads into a separate list and moves it into list only on success, so on any failure list is
// left as it was and strError says why.
bool GroupListFromJson(const QByteArray& json, CSyncGroupList& list, std::string& strError) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser's byte offset becomes a line and column a person can find in an editor.
        strError = PlaceOf(json, parseError.offset) + ": " + parseError.errorString().toStdString();
        return false;
    }
    if (!document.isObject()) {
        // Valid JSON of another kind, such as a top-level array, is refused here.
        strError = "the document is not a JSON object";
        return false;
    }
    CDocumentReader reader;
    CSyncGroupList read;
    if (!reader.ReadDocument(document.object(), read)) {
        strError = reader.Error();
        return false;
    }
    list = std::move(read);
    return true;
}
