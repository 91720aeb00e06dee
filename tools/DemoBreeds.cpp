/*
 * Holds the fixed list of breeds behind the demo catalogue as one compile-time array, which
 * demoBreeds hands out as a read-only view. An entry carries both the data stored in its catalogue
 * row and the two colours and the build meant for its drawn picture. The position of an entry
 * matters as much as its content, because the catalogue writer derives the ID, the stored picture
 * format and the picture size from it. The texts are read as UTF-8, so the umlauts must reach the
 * compiled literals in that encoding.
 */
#include "DemoBreeds.h"

namespace hunde::demo {

namespace {

// QRgb is laid out as 0xAARRGGBB, and the leading ff makes a colour opaque; without it the alpha
// would be 0, fully transparent. In a table row the coat comes first and the marking second. Both
// have the same type, so swapping them compiles silently and changes the dog: White, Red is a
// white coat with red marking, Red, White the reverse.
constexpr QRgb White = 0xffeeeeea;
constexpr QRgb Black = 0xff1e1e1e;
constexpr QRgb Brown = 0xff6b3e26;
constexpr QRgb Liver = 0xff5a3222;
constexpr QRgb Red = 0xffa0401c;
// Differs from Red mainly in green, 0x60 (96) against 0x40 (64), with the same 0xa0 of red. A
// change here recolours several breeds at once: Tan is the marking of the Gordon Setter but the
// coat of the Drever.
constexpr QRgb Tan = 0xffa0602a;
constexpr QRgb Gold = 0xffd4a04c;

using enum Build;

// Widerruf marks breeds whose recognition holds only until revoked.
constexpr DemoBreed Breeds[] = {
    {"Deutsch Drahthaar", 98, "DD", GroupVorstehhunde, false, 0xff6b4a36, 0xff9c8f80, Pointer},
    {"Deutsch Kurzhaar", 119, "DK", GroupVorstehhunde, false, Liver, White, Pointer},
    {"Deutsch Langhaar", 117, "DL", GroupVorstehhunde, false, Brown, 0xff8a5a3a, Pointer},
    {"Deutsch Stichelhaar", 232, "DSt", GroupVorstehhunde, false, 0xff6f5444, 0xffb0a498, Pointer},
    {"Großer Münsterländer", 118, "GM", GroupVorstehhunde, false, Black, White, Pointer},
    {"Kleiner Münsterländer", 102, "KlM", GroupVorstehhunde, false, Brown, White, Spaniel},
    {"Weimaraner", 99, "Wei", GroupVorstehhunde, false, 0xff9a9a90, 0xff9a9a90, Pointer},
    {"Pudelpointer", 216, "PP", GroupVorstehhunde, false, 0xff7a4a2a, 0xff7a4a2a, Pointer},
    {"Magyar Vizsla", 57, "MV", GroupVorstehhunde, false, 0xffc0763a, 0xffc0763a, Pointer},
    {"Magyar Vizsla Drahthaar", 239, "MVD", GroupVorstehhunde, false, 0xffb06a34, 0xffb06a34, Pointer},
    {"English Setter", 2, "ES", GroupVorstehhunde, false, White, 0xff3a2a22, Pointer},
    {"Irish Red Setter", 120, "IRS", GroupVorstehhunde, false, 0xff9c3a1a, 0xff9c3a1a, Pointer},
    {"Irish Red and White Setter", 330, "IRWS", GroupVorstehhunde, true, White, Red, Pointer},
    {"Gordon Setter", 6, "GS", GroupVorstehhunde, false, Black, Tan, Pointer},
    {"English Pointer", 1, "EP", GroupVorstehhunde, false, White, 0xffc08040, Pointer},
    {"Bracco Italiano", 202, "BI", GroupVorstehhunde, false, White, 0xffc07a40, Pointer},
    {"Spinone Italiano", 165, "SI", GroupVorstehhunde, true, White, 0xffa86a3c, Pointer},
    {"Epagneul Breton", 95, "EB", GroupVorstehhunde, false, White, 0xffc0602a, Spaniel},
    {"Griffon Korthals", 107, "GK", GroupVorstehhunde, false, 0xff8a8478, 0xff6b4a36, Pointer},
    {"Böhmisch Rauhbart", 245, "BR", GroupVorstehhunde, false, 0xff6b5444, 0xffa09488, Pointer},
    {"Slowakischer Rauhbart", 320, "SR", GroupVorstehhunde, true, 0xff8a8a84, 0xff5a4a3a, Pointer},

    {"Deutsche Bracke", 299, "DBr", GroupJagendeHunde, false, Red, White, Hound},
    {"Westfälische Dachsbracke", 100, "WDB", GroupJagendeHunde, false, Red, White, LowHound},
    {"Österreichische Glatthaarige Bracke", 63, "BB", GroupJagendeHunde, false, Black, Tan, Hound},
    {"Steirische Rauhhaarbracke", 62, "StRB", GroupJagendeHunde, false, 0xffa0502a, 0xffa0502a, Hound},
    {"Tiroler Bracke", 68, "TBr", GroupJagendeHunde, false, Red, White, Hound},
    {"Schweizer Laufhund", 59, "SLH", GroupJagendeHunde, false, White, 0xffc07a40, Hound},
    {"Schweizer Niederlaufhund", 60, "SNLH", GroupJagendeHunde, true, White, Black, LowHound},
    {"Beagle", 161, "Bea", GroupJagendeHunde, false, White, 0xff8a5a2a, LowHound},
    {"Drever", 130, "Dre", GroupJagendeHunde, false, Tan, White, LowHound},
    {"Slowakische Schwarzwildbracke", 244, "SSB", GroupJagendeHunde, false, Black, Tan, Hound},

    {"Hannoverscher Schweißhund", 213, "HS", GroupSchweisshunde, false, 0xff8a4a2a, 0xff2a1e18, Hound},
    {"Bayerischer Gebirgsschweißhund", 217, "BGS", GroupSchweisshunde, false, 0xffa0502a, 0xff3a2a22, Hound},
    {"Alpenländische Dachsbracke", 254, "ADB", GroupSchweisshunde, false, 0xff8a3a1e, 0xff2a1e18, LowHound},

    {"Deutscher Wachtelhund", 104, "DW", GroupStoeberhunde, false, Brown, White, Spaniel},
    {"English Springer Spaniel", 125, "ESS", GroupStoeberhunde, false, White, Liver, Spaniel},
    {"English Cocker Spaniel", 5, "ECS", GroupStoeberhunde, false, 0xffc08040, 0xffc08040, Spaniel},
    {"Welsh Springer Spaniel", 126, "WSS", GroupStoeberhunde, false, White, Red, Spaniel},
    {"Clumber Spaniel", 109, "CS", GroupStoeberhunde, false, White, 0xffd0a060, Spaniel},
    {"Field Spaniel", 123, "FS", GroupStoeberhunde, false, 0xff3a2418, 0xff3a2418, Spaniel},
    {"Sussex Spaniel", 127, "SuS", GroupStoeberhunde, true, 0xff8a4a20, 0xff8a4a20, Spaniel},

    {"Labrador Retriever", 122, "LR", GroupApportierendeHunde, false, Black, Black, Retriever},
    {"Golden Retriever", 111, "GR", GroupApportierendeHunde, false, Gold, Gold, Retriever},
    {"Flat Coated Retriever", 121, "FCR", GroupApportierendeHunde, false, 0xff1a1a1a, 0xff1a1a1a, Retriever},
    {"Chesapeake Bay Retriever", 263, "CBR", GroupApportierendeHunde, false, 0xff8a6a44, 0xff8a6a44, Retriever},
    {"Nova Scotia Duck Tolling Retriever", 312, "NSDTR", GroupApportierendeHunde, false, 0xffc0602a, White, Retriever},
    {"Curly Coated Retriever", 110, "CCR", GroupApportierendeHunde, false, 0xff2a1e18, 0xff2a1e18, Retriever},

    {"Rauhhaardackel", 148, "RD", GroupErdhunde, false, 0xff6a5a4a, 0xff3a3028, Dachshund},
    {"Kurzhaardackel", 148, "KD", GroupErdhunde, false, Red, Red, Dachshund},
    {"Langhaardackel", 148, "LD", GroupErdhunde, false, 0xff8a3a1a, 0xff8a3a1a, Dachshund},
    {"Deutscher Jagdterrier", 103, "DJT", GroupErdhunde, false, Black, Tan, Terrier},
    {"Parson Russell Terrier", 339, "PRT", GroupErdhunde, false, White, Tan, Terrier},
    {"Jack Russell Terrier", 345, "JRT", GroupErdhunde, false, White, 0xff8a5a2a, Terrier},
    {"Foxterrier Drahthaar", 169, "FoxD", GroupErdhunde, false, White, Black, Terrier},
    {"Foxterrier Glatthaar", 12, "FoxG", GroupErdhunde, false, White, Tan, Terrier},
    {"Border Terrier", 10, "BT", GroupErdhunde, false, 0xff9a7a50, 0xff9a7a50, Terrier},
    {"Welsh Terrier", 78, "WT", GroupErdhunde, false, Black, Tan, Terrier},
    {"Lakeland Terrier", 70, "LT", GroupErdhunde, true, 0xffa07040, 0xff2a2a2a, Terrier},

    {"Westsibirischer Laika", 306, "WSL", GroupKeineZuordnung, false, 0xffd8d0c0, 0xff8a7a6a, Spitz},
    {"Russisch-Europäischer Laika", 304, "REL", GroupKeineZuordnung, true, Black, White, Spitz},
};

} // namespace

// The array has static storage, so the span and the text pointers in its entries stay valid for
// the whole run. Appending a row leaves the existing ones as they were, while inserting one shifts
// everything behind it. Deutsche Bracke stands at index 21 and so gets ID 22, layout 21 % 20 = 1
// (a bare PNG) and size 21 % 13 = 8 (600 x 450); one new row before it would turn that into ID 23,
// a bare JPEG and 300 x 400.
std::span<const DemoBreed> demoBreeds() {
    // The span takes its length from the array type, so no count has to be kept in step. The FCI
    // number is no unique key into it: the three Dackel rows share 148.
    return Breeds;
}

} // namespace hunde::demo
