// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchOptions.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// Accepts only text that std::stoi consumes completely and whose value lies from 1 to 1000. Text
// such as "0", "12x", "abc" or a number too big for int all end in the same invalid_argument
// message.
int ParseRounds(const std::string& strValue) {
    size_t nUsed = 0;
    int nRounds = 0;
    try {
        nRounds = std::stoi(strValue, &nUsed);
    } catch (const std::exception&) {
        // A failed stoi leaves nUsed at 0. That fails the length check below for any non-empty
        // value, and an empty value still fails because nRounds stays 0.
        nUsed = 0;
    }
    // Trailing text is caught here: for "12x", stoi returns 12 with nUsed 2, which is not the
    // length 3.
    if (nUsed != strValue.size() || nRounds < 1 || nRounds > 1000) {
        throw std::invalid_argument("--reps wants a whole number from 1 to 1000, not '" + strValue +
                                    "'");
    }
    return nRounds;
}

// Matching is exact and case-sensitive. All cannot be chosen here; it is the default only when
// --only is absent.
BenchSection ParseSection(const std::string& strValue) {
    if (strValue == "small") {
        return BenchSection::Small;
    }
    if (strValue == "large") {
        return BenchSection::Large;
    }
    if (strValue == "gui") {
        return BenchSection::Gui;
    }
    if (strValue == "real") {
        return BenchSection::Real;
    }
    if (strValue == "mirror") {
        return BenchSection::Mirror;
    }
    if (strValue == "proof") {
        return BenchSection::Proof;
    }
    if (strValue == "preview") {
        return BenchSection::Preview;
    }
    throw std::invalid_argument(
        "--only wants small, large, gui, real, mirror, proof or preview, not '" + strValue + "'");
}

// An unset TMPDIR and an empty TMPDIR both fall back to /tmp.
std::string DefaultParentFolder() {
    const char* szTemp = std::getenv("TMPDIR");
    return szTemp != nullptr && *szTemp != '\0' ? szTemp : "/tmp";
}

}  // namespace

// Flags may come in any order and may repeat, so a later --reps, --only or --dir replaces the
// earlier value. --help only sets bHelp, so the arguments after it are still checked and can still
// throw.
BenchOptions ParseOptions(int argc, char** argv) {
    BenchOptions options;
    options.strParentFolder = DefaultParentFolder();
    for (int n = 1; n < argc; ++n) {
        const std::string strFlag = argv[n];
        if (strFlag == "--help" || strFlag == "-h") {
            options.bHelp = true;
            continue;
        }
        if (strFlag == "--fresh-fs") {
            options.bFreshFileSystems = true;
            continue;
        }
        // From here on the flag takes the next argument as its value. The ++n below consumes that
        // value, so the loop never reads it as a flag.
        if (strFlag != "--reps" && strFlag != "--only" && strFlag != "--dir") {
            throw std::invalid_argument("unknown option '" + strFlag + "'");
        }
        // A value-taking flag given as the last argument, such as a trailing "--reps", throws
        // here.
        if (n + 1 >= argc) {
            throw std::invalid_argument(strFlag + " needs a value");
        }
        const std::string strValue = argv[++n];
        if (strFlag == "--reps") {
            // One count replaces both defaults: --reps 2 gives 2 rounds to the small tree and 2 to
            // the large tree, instead of 5 and 3.
            options.nSmallRounds = options.nLargeRounds = ParseRounds(strValue);
        } else if (strFlag == "--only") {
            options.only = ParseSection(strValue);
        } else {
            // An empty --dir is refused, because the default folder has already been set and would
            // otherwise be overwritten with nothing.
            if (strValue.empty()) {
                throw std::invalid_argument("--dir needs a folder");
            }
            options.strParentFolder = strValue;
        }
    }
    return options;
}

std::string UsageText() {
    return "usage: folvex_bench [--reps N] [--only small|large|gui|real|mirror|proof|preview] "
           "[--dir PATH] "
           "[--fresh-fs]\n"
           "  --reps N    rounds of each comparison (default 5 for the small tree and the\n"
           "              progress window, 3 for the large and the real tree)\n"
           "  --only S    run one section: small (full and up-to-date, 20,000 files),\n"
           "              large (8 files of 128 MiB), gui (the progress window) or real\n"
           "              (a copy of /usr/share, links followed), or mirror (1% deleted and\n"
           "              a folder renamed, against rsync --delete and rclone sync), or\n"
           "              proof (copies read back, and --check against xxhsum)\n"
           "  --dir PATH  make the work folder inside PATH (default $TMPDIR or /tmp); it\n"
           "              needs room for every copy of a section (it says how much) and\n"
           "              is removed at the end\n"
           "  --fresh-fs  run each section on a new loop-mounted ext4 image with a journal,\n"
           "              as users' disks have (needs root)\n";
}
