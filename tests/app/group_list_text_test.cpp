// SPDX-License-Identifier: GPL-3.0-or-later
// The group list as JSON text: a list written out and read back is the same file byte for
// byte, a document that does not fit is refused with where and why, and an import changes
// nothing unless it can replace the list whole, keeping the previous one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "DiskFiles.h"
#include "GroupListFile.h"
#include "GroupListJson.h"
#include "GroupListLocation.h"
#include "GroupListText.h"
#include "TempFolder.h"

namespace {

constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();

// Appends a pair to the last group, first making a group only when the list has none, so repeated
// calls on one list fill a single group; callers set further fields through the returned reference
// right away.
CSyncPair& AddPair(CSyncGroupList& list, const std::string& strSource,
                   const std::string& strDestination, const std::string& strExclude = {}) {
    if (list.IsEmpty()) {
        CreateGroup(list);
    }
    // The list is never empty at this point, so GetCount() - 1 is a valid index of the last group.
    CSyncPair& pair = *CreatePair(*GroupAtIndex(list, list.GetCount() - 1));
    pair.m_strSource = strSource;
    pair.m_strDestination = strDestination;
    pair.m_strExclude = strExclude;
    return pair;
}

// Loads the stored bytes, converts them to JSON, imports that into a fresh list and stores it
// again. An output equal to the input shows that both the binary load and store and the JSON
// conversion lose nothing.
std::string RoundTrip(const std::string& stored) {
    CSyncGroupList loaded;
    // EXPECT rather than ASSERT, so the helper still returns a string and a failed load also shows
    // up as a mismatch at the caller.
    EXPECT_EQ(LoadGroupListBytes(stored, loaded, {}), LoadOutcome::Loaded);
    CSyncGroupList imported;
    std::string strError;
    EXPECT_TRUE(GroupListFromJson(GroupListToJson(loaded), imported, strError)) << strError;
    return StoreGroupList(imported);
}

TEST(GroupListText, ExportThenImportGivesTheSameFile) {
    // Each case builds a list in place; the name labels a failing case.
    const struct {
        const char* szName;
        std::function<void(CSyncGroupList&)> build;
    } cases[] = {
        {"empty list", [](CSyncGroupList&) {}},
        {"group without pairs and an empty name",
         [](CSyncGroupList& list) { CreateGroup(list)->m_strName.clear(); }},
        {"texts that are not UTF-8",
         [](CSyncGroupList& list) {
             // Bytes that are not valid UTF-8 must come back unchanged in names, sources,
             // destinations and excludes alike.
             CreateGroup(list)->m_strName = "caf\xe9";
             AddPair(list, "/data/\xff\xfe", "/mnt/\xc0\xaf overlong", "\xed\xa0\x80 surrogate");
             // The explicit length of 10 keeps the embedded NUL and the text after it; the
             // constructor from a bare char pointer would stop at the NUL. The literal is split
             // after the hex escapes because \x takes every following hex digit, and 'b' is one.
             AddPair(list, std::string("nul\0inside", 10),
                     "\xef\xbb\xbf"
                     "bom",
                     "\x80");
         }},
        {"UTF-8 texts of every kind",
         [](CSyncGroupList& list) {
             // Quotes, a backslash, tabs, newlines and other control characters all need escaping
             // in JSON and must survive unescaping.
             AddPair(list, "/home/ann/Foto's \xe2\x80\xa8 \xf0\x9f\x93\xb7", "/mnt/\"quoted\"\\",
                     "\t\n\r\x1f\x7f *.tmp;\xc3\xa9t\xc3\xa9");
         }},
        {"texts at the length prefixes",
         [](CSyncGroupList& list) {
             // Lengths one apart (254/255 and 0xFFFD/0xFFFE) plus one far beyond them (70000) put
             // texts on both sides of each length-prefix boundary. The empty exclude covers length
             // zero.
             AddPair(list, std::string(254, 'a'), std::string(255, 'b'), std::string(0xFFFD, 'c'));
             AddPair(list, std::string(0xFFFE, 'd'), std::string(70000, '\xff'), "");
         }},
        {"every combination of the options, and values other than 0 and 1",
         [](CSyncGroupList& list) {
             // The 32 values cover every combination of the five flags, one bit each; for example
             // nBits 19 (binary 10011) sets SubFolders, CheckDestDate and BothWays.
             for (int nBits = 0; nBits < 32; ++nBits) {
                 // A distinct source per pair means two pairs swapped in the output would not
                 // compare equal.
                 CSyncPair& pair = AddPair(list, "/s" + std::to_string(nBits), "/d");
                 pair.m_bSubFolders = nBits & 1;
                 pair.m_bCheckDestDate = (nBits >> 1) & 1;
                 pair.m_bOnlyNewer = (nBits >> 2) & 1;
                 pair.m_bOverwriteRHS = (nBits >> 3) & 1;
                 pair.m_bBothWays = (nBits >> 4) & 1;
             }
             // The flags are int32 fields, so 2, -1 and the minimum int must come back exactly and
             // not be turned into 0 or 1.
             CSyncPair& odd = AddPair(list, "/odd", "/d");
             odd.m_bSubFolders = 2;
             odd.m_bCheckDestDate = -1;
             odd.m_bBothWays = kMinI32;
         }},
        {"dates and figures at their limits",
         [](CSyncGroupList& list) {
             for (const uint32_t nTime : {0u, 1u, 951782400u, kMaxU32}) {  // 2000-02-29
                 AddPair(list, "/s", "/d").m_timeLastCopy = nTime;
             }
             // One pair has every unsigned figure at 0 and the signed ones at the minimum; the
             // other has all of them at their maximum.
             for (const bool bHigh : {false, true}) {
                 CSyncPair& pair = AddPair(list, "/s", "/d");
                 const uint32_t nU = bHigh ? kMaxU32 : 0;
                 pair.m_nFilesFound = pair.m_nDirectories = pair.m_nFilesCopied = nU;
                 pair.m_dwElapsedMs = pair.m_dwBytesCopied = pair.m_dwReserved = nU;
                 pair.m_nErrors = pair.m_nLastError = bHigh ? kMaxI32 : kMinI32;
             }
         }},
        {"many groups",
         [](CSyncGroupList& list) {
             // i % 4 gives 0, 1, 2 and 3 pairs in turn, so groups without pairs are mixed in among
             // filled ones.
             for (int i = 0; i < 500; ++i) {
                 CSyncGroup& group = *CreateGroup(list);
                 group.m_strName = "Group " + std::to_string(i);
                 for (int j = 0; j < i % 4; ++j) {
                     CreatePair(group)->m_strSource = "/s" + std::to_string(j);
                 }
             }
         }},
    };
    // Each list is stored to its binary form, and that exact byte string must come back from
    // RoundTrip.
    for (const auto& c : cases) {
        CSyncGroupList list;
        c.build(list);
        const std::string stored = StoreGroupList(list);
        EXPECT_EQ(RoundTrip(stored), stored) << c.szName;
    }
}

// A document made from a list with one pair, for the cases to spoil.
QJsonObject ValidDocument() {
    // One pair gives exactly one group holding one pair, which is what WithPair indexes at [0].
    CSyncGroupList list;
    AddPair(list, "/s", "/d");
    return QJsonDocument::fromJson(GroupListToJson(list)).object();
}

// Qt's JSON containers hand out copies, so each level is taken out, the pair is changed, and the
// levels are written back from the innermost outward; leaving out any write-back would lose the
// change.
QByteArray WithPair(const std::function<void(QJsonObject& pair)>& change) {
    QJsonObject document = ValidDocument();
    QJsonArray groups = document["groups"].toArray();
    QJsonObject group = groups[0].toObject();
    QJsonArray pairs = group["pairs"].toArray();
    QJsonObject pair = pairs[0].toObject();
    change(pair);
    pairs[0] = pair;
    group["pairs"] = pairs;
    groups[0] = group;
    document["groups"] = groups;
    return QJsonDocument(document).toJson();
}

// When the pair has no "figures" object, toObject() yields an empty one, so the figure is added to
// a new object.
QByteArray WithFigure(const char* szKey, const QJsonValue& value) {
    return WithPair([&](QJsonObject& pair) {
        QJsonObject figures = pair["figures"].toObject();
        figures[QLatin1String(szKey)] = value;
        pair["figures"] = figures;
    });
}

// Sets or adds a top-level field of the pair; an unknown key such as "sourse" is added as it
// stands.
QByteArray WithField(const char* szKey, const QJsonValue& value) {
    return WithPair([&](QJsonObject& pair) { pair[QLatin1String(szKey)] = value; });
}

// Mirror and verify live beside the list file, so the text carries them for every pair; a
// text without them (one written before they were) means off.
TEST(GroupListText, MirrorAndVerifyAreWrittenForEveryPairAndMissingMeansOff) {
    CSyncGroupList list;
    // Mirror on only the first pair and verify on only the second, so each flag is checked both
    // set and clear.
    AddPair(list, "/s", "/d").m_extras.bMirror = true;
    AddPair(list, "/s2", "/d2").m_extras.bVerify = true;
    const QJsonObject document = QJsonDocument::fromJson(GroupListToJson(list)).object();
    QJsonArray pairs = document["groups"][0]["pairs"].toArray();
    // Both keys are written even when false.
    EXPECT_EQ(pairs[0].toObject()["mirror"], QJsonValue(true));
    EXPECT_EQ(pairs[0].toObject()["verify"], QJsonValue(false));
    EXPECT_EQ(pairs[1].toObject()["mirror"], QJsonValue(false));
    EXPECT_EQ(pairs[1].toObject()["verify"], QJsonValue(true));

    CSyncGroupList read;
    std::string strError;
    ASSERT_TRUE(GroupListFromJson(GroupListToJson(list), read, strError)) << strError;
    const CPairExtras& first = PairAtIndex(*GroupAtIndex(read, 0), 0)->m_extras;
    const CPairExtras& second = PairAtIndex(*GroupAtIndex(read, 0), 1)->m_extras;
    EXPECT_TRUE(first.bMirror && !first.bVerify);
    EXPECT_TRUE(!second.bMirror && second.bVerify);

    CSyncGroupList withoutFields;
    // take() both removes "mirror" and returns it, so the test also checks that the field was
    // written as false before dropping it.
    ASSERT_TRUE(GroupListFromJson(WithPair([](QJsonObject& pair) {
                                      EXPECT_EQ(pair.take("mirror"), false);
                                      pair.remove("verify");
                                  }),
                                  withoutFields, strError))
        << strError;
    EXPECT_FALSE(PairAtIndex(*GroupAtIndex(withoutFields, 0), 0)->m_extras.bMirror);
    EXPECT_FALSE(PairAtIndex(*GroupAtIndex(withoutFields, 0), 0)->m_extras.bVerify);
}

TEST(GroupListText, DocumentsThatDoNotFitAreRefusedWithWhereAndWhy) {
    const QByteArray loneSurrogate = WithField("source", "LONE").replace("\"LONE\"", "\"\\ud800\"");
    const struct {
        QByteArray json;
        std::string strError;  // how the message starts
    } cases[] = {
        {"", "line 1, column 1: "},
        {"{\n  \"format\": \"folvex group list\",\n  \"version\": 1,\n  \"gr\xc3\xa9ps\": [,]\n}",
         "line 4, column 14: "},
        {"{\"format\": \"folvex group list\" \"version\": 1}", "line 1, column 33: "},
        {"[]", "the document is not a JSON object"},
        {"{\"format\": \"other\", \"version\": 1, \"groups\": []}", "format: this is not"},
        {"{\"format\": \"folvex group list\", \"version\": 2, \"groups\": []}",
         "version: the document is for a newer folvex (version 2; this one reads 1)"},
        {"{\"format\": \"folvex group list\", \"version\": 1.5, \"groups\": []}",
         "version: expected a whole number"},
        {"{\"format\": \"folvex group list\", \"version\": 1}", "the field \"groups\" is missing"},
        {"{\"format\": \"folvex group list\", \"version\": 1, \"groups\": {}}",
         "groups: expected an array"},
        {"{\"format\": \"folvex group list\", \"version\": 1, \"groups\": [{\"name\": 1, "
         "\"pairs\": []}]}",
         "groups[0].name: expected a text"},
        {"{\"format\": \"folvex group list\", \"version\": 1, \"groups\": [{\"name\": \"G\"}]}",
         "groups[0]: the field \"pairs\" is missing"},
        {WithPair([](QJsonObject& pair) { pair.remove("source"); }),
         "groups[0].pairs[0]: the field \"source\" is missing"},
        {WithField("sourse", "/typo"), "groups[0].pairs[0]: unknown field \"sourse\""},
        {WithPair([](QJsonObject& pair) { pair["sourse"] = pair.take("source"); }),
         "groups[0].pairs[0]: the field \"source\" is missing (\"sourse\" is not a field)"},
        {WithField("destination", 7), "groups[0].pairs[0].destination: expected a text"},
        {WithField("exclude", QJsonObject{{"base64", "!!"}}),
         "groups[0].pairs[0].exclude: \"base64\" holds something that is not base64"},
        {WithField("exclude", QJsonObject{{"hex", "00"}}), "groups[0].pairs[0].exclude: expected"},
        {loneSurrogate, "groups[0].pairs[0].source: the text holds a lone"},
        {WithField("bothWays", "yes"), "groups[0].pairs[0].bothWays: expected true or false"},
        {WithField("mirror", "yes"), "groups[0].pairs[0].mirror: expected true or false"},
        {WithField("mirror", 1), "groups[0].pairs[0].mirror: expected true or false"},
        {WithField("verify", "true"), "groups[0].pairs[0].verify: expected true or false"},
        {WithField("verify", QJsonValue()), "groups[0].pairs[0].verify: expected true or false"},
        {WithField("subFolders", 4294967296.0), "groups[0].pairs[0].subFolders: expected a whole"},
        {WithField("lastCopy", "2024-02-30T00:00:00Z"), "groups[0].pairs[0].lastCopy: expected"},
        {WithField("lastCopy", "2024-01-01 00:00:00"), "groups[0].pairs[0].lastCopy: expected"},
        {WithField("lastCopy", 1700000000), "groups[0].pairs[0].lastCopy: expected"},
        {WithField("lastCopy", "2106-02-07T06:28:16Z"), "groups[0].pairs[0].lastCopy: the date "},
        {WithField("figures", QJsonArray()), "groups[0].pairs[0].figures: expected an object"},
        {WithFigure("filesFound", -1), "groups[0].pairs[0].figures.filesFound: expected a whole"},
        {WithFigure("bytesCopied", 4294967296.0), "groups[0].pairs[0].figures.bytesCopied: "},
        {WithFigure("errors", 0.5), "groups[0].pairs[0].figures.errors: expected a whole"},
        {WithFigure("lastError", "5"), "groups[0].pairs[0].figures.lastError: expected a number"},
    };
    // Each case starts from a list with one empty group; a count still at 1 afterwards shows that
    // a refused document leaves the target list untouched.
    for (const auto& c : cases) {
        CSyncGroupList list;
        CreateGroup(list);
        std::string strError;
        EXPECT_FALSE(GroupListFromJson(c.json, list, strError)) << c.json.toStdString();
        // rfind with position 0 only matches at the start, so this is a starts-with test on the
        // message.
        EXPECT_EQ(strError.rfind(c.strError, 0), 0u) << strError << "\n" << c.json.toStdString();
        EXPECT_EQ(list.GetCount(), 1) << "the list was changed: " << c.json.toStdString();
    }
}

// Each test gets its own temporary folder, with the list file in a "list" subfolder and the JSON
// document beside that folder.
class GroupListImport : public testing::Test {
protected:
    std::string List() const { return m_temp / "list/Synclist.dat"; }
    std::string Backup() const { return List() + ".bak"; }
    std::string Document() const { return m_temp / "list.json"; }

    // Both streams are emptied first, so each call's messages are checked on their own. The input
    // stream stays empty because the document is read from its path; the lock wait can be
    // shortened by the caller.
    int Import(std::chrono::milliseconds lockWait = kGroupListLockWait) {
        std::istringstream in;
        m_out.str({});
        m_err.str({});
        return ImportGroupList(List(), Document(), in, m_out, m_err, lockWait);
    }
    // The binary bytes of a one-pair list, used both to seed the list file and to compare it
    // afterwards.
    static std::string OnePairList(const std::string& strDestination) {
        CSyncGroupList list;
        AddPair(list, "/s", strDestination);
        return StoreGroupList(list);
    }

    TempFolder m_temp;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(GroupListImport, ReplacesTheListAndKeepsThePreviousOne) {
    // The list on disk differs from the imported document only in the destination.
    WriteFile(List(), OnePairList("/old"));
    CSyncGroupList edited;
    AddPair(edited, "/s", "/new");
    WriteFile(Document(), GroupListToJson(edited).toStdString());

    // Status 0 means success: the list holds the new pair, the old bytes move to the .bak, and the
    // output names that path.
    EXPECT_EQ(Import(), 0) << m_err.str();
    EXPECT_EQ(ReadFile(List()), OnePairList("/new"));
    EXPECT_EQ(ReadFile(Backup()), OnePairList("/old"));
    EXPECT_NE(m_out.str().find("kept as " + Backup()), std::string::npos) << m_out.str();

    // The same document again changes nothing, the .bak included.
    EXPECT_EQ(Import(), 0) << m_err.str();
    // The .bak still holds the "/old" list, so an import that changes nothing does not rotate the
    // current list into it.
    EXPECT_EQ(ReadFile(Backup()), OnePairList("/old"));
}

// Which pairs are mirrors is kept beside the list file: an import that changes only that
// writes only the side file, and the list file and its .bak stay as they are.
TEST_F(GroupListImport, MirrorsGoBesideTheListFile) {
    // The document differs from the stored list only by the mirror flag.
    WriteFile(List(), OnePairList("/d"));
    CSyncGroupList edited;
    AddPair(edited, "/s", "/d").m_extras.bMirror = true;
    WriteFile(Document(), GroupListToJson(edited).toStdString());

    EXPECT_EQ(Import(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("only which pairs are mirrors was changed"), std::string::npos)
        << m_out.str();
    // The list bytes are unchanged and no .bak appears, yet loading the file still reports the
    // mirror, so the flag is stored apart and merged on load.
    EXPECT_EQ(ReadFile(List()), OnePairList("/d"));
    EXPECT_FALSE(Exists(Backup()));
    CSyncGroupList loaded;
    ASSERT_EQ(LoadGroupListFile(List(), loaded, {}), LoadOutcome::Loaded);
    EXPECT_TRUE(PairAtIndex(*GroupAtIndex(loaded, 0), 0)->m_extras.bMirror);

    // A second import of the same document reports that nothing was changed.
    EXPECT_EQ(Import(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("nothing was changed"), std::string::npos) << m_out.str();

    // Verify is now set on top of the mirror already imported, so only verify differs from what is
    // stored.
    PairAtIndex(*GroupAtIndex(edited, 0), 0)->m_extras.bVerify = true;
    WriteFile(Document(), GroupListToJson(edited).toStdString());
    EXPECT_EQ(Import(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("only which pairs verify their copies was changed"),
              std::string::npos)
        << m_out.str();
    CSyncGroupList verifying;
    ASSERT_EQ(LoadGroupListFile(List(), verifying, {}), LoadOutcome::Loaded);
    EXPECT_TRUE(PairAtIndex(*GroupAtIndex(verifying, 0), 0)->m_extras.bVerify);
    // Three imports later there is still no .bak, since none of them touched the list file.
    EXPECT_FALSE(Exists(Backup()));
}

// With no list file at all, the import creates one equal to a stored empty list, and there is no
// previous list to keep as .bak.
TEST_F(GroupListImport, MakesAListWhereThereWasNone) {
    WriteFile(Document(), GroupListToJson(CSyncGroupList()).toStdString());
    EXPECT_EQ(Import(), 0) << m_err.str();
    EXPECT_EQ(ReadFile(List()), StoreGroupList(CSyncGroupList()));
    EXPECT_FALSE(Exists(Backup()));
}

TEST_F(GroupListImport, AnyFailureChangesNothing) {
    const struct {
        const char* szName;
        std::string document;  // empty: no document file
        bool bLockHeld;
        int nStatus;
        // A piece of text that must appear in the error output.
        std::string strSaid;
    } cases[] = {
        {"no document", {}, false, 2, "folvex: cannot read " + Document()},
        {"bad JSON", "{\n\"format\":", false, 2, Document() + ": line 2, column 10: "},
        {"wrong type", WithField("onlyNewer", "no").toStdString(), false, 2,
         Document() + ": groups[0].pairs[0].onlyNewer: expected true or false"},
        {"lock held by another folvex", GroupListToJson(CSyncGroupList()).toStdString(), true, 1,
         "The group list is locked by another folvex"},
    };
    // The list is rewritten for each case, so no case inherits the outcome of the one before it.
    for (const auto& c : cases) {
        WriteFile(List(), OnePairList("/old"));
        if (!c.document.empty()) {
            WriteFile(Document(), c.document);
        }
        // Holding the lock here with zero wait makes the import's own attempt fail after its 50
        // ms; the optional releases the lock when it goes out of scope at the end of the
        // iteration.
        std::optional<CGroupListLock> held;
        if (c.bLockHeld) {
            held.emplace(List(), std::chrono::milliseconds(0));
        }
        // A lock failure gives status 1 and a document failure gives 2; the short wait keeps the
        // locked case quick.
        EXPECT_EQ(Import(std::chrono::milliseconds(50)), c.nStatus) << c.szName;
        EXPECT_NE(m_err.str().find(c.strSaid), std::string::npos)
            << c.szName << ": " << m_err.str();
        // Every failure ends by saying that nothing was changed, and the list and the absence of a
        // .bak confirm it.
        EXPECT_NE(m_err.str().find("Nothing was changed."), std::string::npos) << c.szName;
        EXPECT_EQ(ReadFile(List()), OnePairList("/old")) << c.szName;
        EXPECT_FALSE(Exists(Backup())) << c.szName;
        ::unlink(Document().c_str());
    }
}

TEST_F(GroupListImport, ADamagedListIsNotExportedNorAListOverwritten) {
    // The first 40 bytes of a valid list give a damaged file; exporting it returns 2 and writes no
    // document.
    WriteFile(List(), OnePairList("/old").substr(0, 40));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ExportGroupList(List(), Document(), out, err), 2);
    EXPECT_NE(err.str().find("Sync list damaged at end!"), std::string::npos) << err.str();
    EXPECT_FALSE(Exists(Document()));

    // Nor written over the list it was made from, its .bak or the settings beside it.
    WriteFile(List(), OnePairList("/old"));
    // The .bak is seeded with known text, so any overwrite would show.
    WriteFile(Backup(), "the previous list");
    // The targets are the list itself reached through "..", its .bak, and a settings file beside
    // the list that does not exist yet; all three are refused by their path, whether or not the
    // file exists.
    for (const std::string& strOwn :
         {m_temp / "list/../list/Synclist.dat", Backup(), m_temp / "list/Folvex.conf"}) {
        err.str({});
        EXPECT_EQ(ExportGroupList(List(), strOwn, out, err), 2) << strOwn;
        EXPECT_NE(err.str().find("a file of the group list"), std::string::npos) << err.str();
    }
    EXPECT_EQ(ReadFile(List()), OnePairList("/old"));
    EXPECT_EQ(ReadFile(Backup()), "the previous list");
    EXPECT_FALSE(Exists(m_temp / "list/Folvex.conf"));
}

// The folders of an imported list are checked as a run checks them: a NUL (which would cut
// the path short) or another control character, a relative folder, and two folders that a
// run would refuse as the same or one inside the other are refused, naming the group and the
// pair; an empty folder, as a new pair has, is taken.
TEST_F(GroupListImport, FoldersARunWouldRefuseAreRefused) {
    // Real folders, so the checks for the same folder and for one folder inside another compare
    // paths that exist.
    const std::string strData = m_temp / "data";
    MakeFolders(strData + "/sub");
    // A NUL, a tab, a relative folder, a trailing slash that names the same folder, and nesting
    // either way are refused. Two empty folders, or sibling folders, are taken.
    const struct {
        std::string strSource;
        std::string strDestination;
        std::string strSaid;  // empty: taken
    } cases[] = {
        {strData, strData + "/sub" + std::string(1, '\0') + "/../../other",
         "groups[0].pairs[0].destination (group \"G\", pair 1): the folder \"" + strData +
             "/sub\\x00/../../other\" holds a control character"},
        {"/data\tnew", "/d", "groups[0].pairs[0].source (group \"G\", pair 1): the folder "},
        {"/s", "backup", "destination (group \"G\", pair 1): the folder \"backup\" is not an"},
        {strData, strData + "/",
         "groups[0].pairs[0] (group \"G\", pair 1): the source and "
         "destination are the same folder: "},
        {strData, strData + "/sub/new", "the destination folder lies inside the source folder"},
        {strData + "/sub", m_temp.Path(), "the source folder lies inside the destination folder"},
        {"", "", {}},
        {strData, m_temp / "backup", {}},
    };
    // The list is reset and the .bak removed for each case, so each case's checks stand alone.
    for (const auto& c : cases) {
        WriteFile(List(), OnePairList("/old"));
        ::unlink(Backup().c_str());
        CSyncGroupList list;
        AddPair(list, c.strSource, c.strDestination);
        // The group name "G" is what the error messages quote.
        GroupAtIndex(list, 0)->m_strName = "G";
        WriteFile(Document(), GroupListToJson(list).toStdString());
        EXPECT_EQ(Import(), c.strSaid.empty() ? 0 : 2) << c.strDestination;
        if (c.strSaid.empty()) {
            // An accepted document replaces the list exactly as its stored form.
            EXPECT_EQ(ReadFile(List()), StoreGroupList(list));
            continue;
        }
        // Every refusal is prefixed with the document's path.
        EXPECT_NE(m_err.str().find(Document() + ": "), std::string::npos) << m_err.str();
        EXPECT_NE(m_err.str().find(c.strSaid), std::string::npos) << m_err.str();
        EXPECT_EQ(ReadFile(List()), OnePairList("/old"));
        EXPECT_FALSE(Exists(Backup()));
    }
}

// Standard input that never ends, as /dev/zero: counts what is taken from it.
class EndlessInput : public std::streambuf {
public:
    // Bytes handed to the stream, counted one whole buffer per refill.
    uint64_t m_nTaken = 0;

protected:
    // Each refill points the get area at the same zeroed buffer again, so the stream never reaches
    // its end; returning the first byte without advancing is what underflow must do.
    int_type underflow() override {
        setg(m_buffer, m_buffer, m_buffer + sizeof m_buffer);
        m_nTaken += sizeof m_buffer;
        return traits_type::to_int_type(m_buffer[0]);
    }

private:
    char m_buffer[4096] = {};
};

// A text larger than 64 MiB is refused, in a file by its size and on standard input after
// one byte past the most, so memory stays bounded whatever is given.
TEST_F(GroupListImport, TextIsReadUpToItsLimit) {
    WriteFile(List(), OnePairList("/old"));
    // A sparse file of (64 << 20) + 1 = 67108865 bytes is one byte over the limit without using
    // that much disk, and it is refused by its size.
    WriteSparseFile(Document(), (uint64_t{64} << 20) + 1);
    EXPECT_EQ(Import(), 2);
    EXPECT_NE(m_err.str().find(Document() + " holds more than 64 MiB"), std::string::npos)
        << m_err.str();

    EndlessInput endless;
    std::istream in(&endless);
    std::ostringstream out;
    std::ostringstream err;
    // The path "-" makes the import read standard input, here the endless stream, with the default
    // lock wait.
    EXPECT_EQ(ImportGroupList(List(), "-", in, out, err), 2);
    EXPECT_NE(err.str().find("standard input holds more than 64 MiB"), std::string::npos)
        << err.str();
    // The reader may take at most 67108864 + 65536 bytes, so it stops within 64 KiB past the
    // limit, sixteen 4096-byte refills.
    EXPECT_LE(endless.m_nTaken, (uint64_t{64} << 20) + 65536);
    // Neither refusal touched the list or made a .bak.
    EXPECT_EQ(ReadFile(List()), OnePairList("/old"));
    EXPECT_FALSE(Exists(Backup()));
}

}  // namespace
