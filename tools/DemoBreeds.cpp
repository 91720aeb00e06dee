#include "DemoBreeds.h"

namespace hunde::demo {

namespace {

constexpr QRgb kWhite = 0xffeeeeea;
constexpr QRgb kBlack = 0xff1e1e1e;
constexpr QRgb kBrown = 0xff6b3e26;
constexpr QRgb kLiver = 0xff5a3222;
constexpr QRgb kRed = 0xffa0401c;
constexpr QRgb kTan = 0xffa0602a;
constexpr QRgb kGold = 0xffd4a04c;

using enum Build;

// Widerruf marks breeds whose recognition holds only until revoked.
constexpr DemoBreed kBreeds[] = {
    {"Deutsch Drahthaar", 98, "DD", kGroupVorstehhunde, false, 0xff6b4a36, 0xff9c8f80, Pointer},
    {"Deutsch Kurzhaar", 119, "DK", kGroupVorstehhunde, false, kLiver, kWhite, Pointer},
    {"Deutsch Langhaar", 117, "DL", kGroupVorstehhunde, false, kBrown, 0xff8a5a3a, Pointer},
    {"Deutsch Stichelhaar", 232, "DSt", kGroupVorstehhunde, false, 0xff6f5444, 0xffb0a498, Pointer},
    {"Großer Münsterländer", 118, "GM", kGroupVorstehhunde, false, kBlack, kWhite, Pointer},
    {"Kleiner Münsterländer", 102, "KlM", kGroupVorstehhunde, false, kBrown, kWhite, Spaniel},
    {"Weimaraner", 99, "Wei", kGroupVorstehhunde, false, 0xff9a9a90, 0xff9a9a90, Pointer},
    {"Pudelpointer", 216, "PP", kGroupVorstehhunde, false, 0xff7a4a2a, 0xff7a4a2a, Pointer},
    {"Magyar Vizsla", 57, "MV", kGroupVorstehhunde, false, 0xffc0763a, 0xffc0763a, Pointer},
    {"Magyar Vizsla Drahthaar", 239, "MVD", kGroupVorstehhunde, false, 0xffb06a34, 0xffb06a34, Pointer},
    {"English Setter", 2, "ES", kGroupVorstehhunde, false, kWhite, 0xff3a2a22, Pointer},
    {"Irish Red Setter", 120, "IRS", kGroupVorstehhunde, false, 0xff9c3a1a, 0xff9c3a1a, Pointer},
    {"Irish Red and White Setter", 330, "IRWS", kGroupVorstehhunde, true, kWhite, kRed, Pointer},
    {"Gordon Setter", 6, "GS", kGroupVorstehhunde, false, kBlack, kTan, Pointer},
    {"English Pointer", 1, "EP", kGroupVorstehhunde, false, kWhite, 0xffc08040, Pointer},
    {"Bracco Italiano", 202, "BI", kGroupVorstehhunde, false, kWhite, 0xffc07a40, Pointer},
    {"Spinone Italiano", 165, "SI", kGroupVorstehhunde, true, kWhite, 0xffa86a3c, Pointer},
    {"Epagneul Breton", 95, "EB", kGroupVorstehhunde, false, kWhite, 0xffc0602a, Spaniel},
    {"Griffon Korthals", 107, "GK", kGroupVorstehhunde, false, 0xff8a8478, 0xff6b4a36, Pointer},
    {"Böhmisch Rauhbart", 245, "BR", kGroupVorstehhunde, false, 0xff6b5444, 0xffa09488, Pointer},
    {"Slowakischer Rauhbart", 320, "SR", kGroupVorstehhunde, true, 0xff8a8a84, 0xff5a4a3a, Pointer},

    {"Deutsche Bracke", 299, "DBr", kGroupJagendeHunde, false, kRed, kWhite, Hound},
    {"Westfälische Dachsbracke", 100, "WDB", kGroupJagendeHunde, false, kRed, kWhite, LowHound},
    {"Österreichische Glatthaarige Bracke", 63, "BB", kGroupJagendeHunde, false, kBlack, kTan, Hound},
    {"Steirische Rauhhaarbracke", 62, "StRB", kGroupJagendeHunde, false, 0xffa0502a, 0xffa0502a, Hound},
    {"Tiroler Bracke", 68, "TBr", kGroupJagendeHunde, false, kRed, kWhite, Hound},
    {"Schweizer Laufhund", 59, "SLH", kGroupJagendeHunde, false, kWhite, 0xffc07a40, Hound},
    {"Schweizer Niederlaufhund", 60, "SNLH", kGroupJagendeHunde, true, kWhite, kBlack, LowHound},
    {"Beagle", 161, "Bea", kGroupJagendeHunde, false, kWhite, 0xff8a5a2a, LowHound},
    {"Drever", 130, "Dre", kGroupJagendeHunde, false, kTan, kWhite, LowHound},
    {"Slowakische Schwarzwildbracke", 244, "SSB", kGroupJagendeHunde, false, kBlack, kTan, Hound},

    {"Hannoverscher Schweißhund", 213, "HS", kGroupSchweisshunde, false, 0xff8a4a2a, 0xff2a1e18, Hound},
    {"Bayerischer Gebirgsschweißhund", 217, "BGS", kGroupSchweisshunde, false, 0xffa0502a, 0xff3a2a22, Hound},
    {"Alpenländische Dachsbracke", 254, "ADB", kGroupSchweisshunde, false, 0xff8a3a1e, 0xff2a1e18, LowHound},

    {"Deutscher Wachtelhund", 104, "DW", kGroupStoeberhunde, false, kBrown, kWhite, Spaniel},
    {"English Springer Spaniel", 125, "ESS", kGroupStoeberhunde, false, kWhite, kLiver, Spaniel},
    {"English Cocker Spaniel", 5, "ECS", kGroupStoeberhunde, false, 0xffc08040, 0xffc08040, Spaniel},
    {"Welsh Springer Spaniel", 126, "WSS", kGroupStoeberhunde, false, kWhite, kRed, Spaniel},
    {"Clumber Spaniel", 109, "CS", kGroupStoeberhunde, false, kWhite, 0xffd0a060, Spaniel},
    {"Field Spaniel", 123, "FS", kGroupStoeberhunde, false, 0xff3a2418, 0xff3a2418, Spaniel},
    {"Sussex Spaniel", 127, "SuS", kGroupStoeberhunde, true, 0xff8a4a20, 0xff8a4a20, Spaniel},

    {"Labrador Retriever", 122, "LR", kGroupApportierendeHunde, false, kBlack, kBlack, Retriever},
    {"Golden Retriever", 111, "GR", kGroupApportierendeHunde, false, kGold, kGold, Retriever},
    {"Flat Coated Retriever", 121, "FCR", kGroupApportierendeHunde, false, 0xff1a1a1a, 0xff1a1a1a, Retriever},
    {"Chesapeake Bay Retriever", 263, "CBR", kGroupApportierendeHunde, false, 0xff8a6a44, 0xff8a6a44, Retriever},
    {"Nova Scotia Duck Tolling Retriever", 312, "NSDTR", kGroupApportierendeHunde, false, 0xffc0602a, kWhite,
     Retriever},
    {"Curly Coated Retriever", 110, "CCR", kGroupApportierendeHunde, false, 0xff2a1e18, 0xff2a1e18, Retriever},

    {"Rauhhaardackel", 148, "RD", kGroupErdhunde, false, 0xff6a5a4a, 0xff3a3028, Dachshund},
    {"Kurzhaardackel", 148, "KD", kGroupErdhunde, false, kRed, kRed, Dachshund},
    {"Langhaardackel", 148, "LD", kGroupErdhunde, false, 0xff8a3a1a, 0xff8a3a1a, Dachshund},
    {"Deutscher Jagdterrier", 103, "DJT", kGroupErdhunde, false, kBlack, kTan, Terrier},
    {"Parson Russell Terrier", 339, "PRT", kGroupErdhunde, false, kWhite, kTan, Terrier},
    {"Jack Russell Terrier", 345, "JRT", kGroupErdhunde, false, kWhite, 0xff8a5a2a, Terrier},
    {"Foxterrier Drahthaar", 169, "FoxD", kGroupErdhunde, false, kWhite, kBlack, Terrier},
    {"Foxterrier Glatthaar", 12, "FoxG", kGroupErdhunde, false, kWhite, kTan, Terrier},
    {"Border Terrier", 10, "BT", kGroupErdhunde, false, 0xff9a7a50, 0xff9a7a50, Terrier},
    {"Welsh Terrier", 78, "WT", kGroupErdhunde, false, kBlack, kTan, Terrier},
    {"Lakeland Terrier", 70, "LT", kGroupErdhunde, true, 0xffa07040, 0xff2a2a2a, Terrier},

    {"Westsibirischer Laika", 306, "WSL", kGroupKeineZuordnung, false, 0xffd8d0c0, 0xff8a7a6a, Spitz},
    {"Russisch-Europäischer Laika", 304, "REL", kGroupKeineZuordnung, true, kBlack, kWhite, Spitz},
};

} // namespace

std::span<const DemoBreed> demoBreeds() {
    return kBreeds;
}

} // namespace hunde::demo
