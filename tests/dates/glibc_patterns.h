// Short date and time patterns (D_FMT, T_FMT) of real glibc locales, as
// nl_langinfo returns them: copied from the public locale sources
// (/usr/share/i18n/locales, glibc 2.36), whose <Uxxxx> escapes are written
// here as the UTF-8 bytes the program sees.
#pragma once

namespace linkdb2txt::testing_patterns {

struct LocalePatterns {
    const char* name;  // locale the patterns come from
    const char* date;  // D_FMT
    const char* time;  // T_FMT
};

inline constexpr LocalePatterns kC{"C", "%m/%d/%y", "%H:%M:%S"};
inline constexpr LocalePatterns kEnUS{"en_US", "%m/%d/%Y", "%r"};
inline constexpr LocalePatterns kEnGB{"en_GB", "%d/%m/%y", "%T"};
inline constexpr LocalePatterns kDeDE{"de_DE", "%d.%m.%Y", "%T"};
inline constexpr LocalePatterns kFrCA{"fr_CA", "%Y-%m-%d", "%T"};
inline constexpr LocalePatterns kCsCZ{"cs_CZ", "%-d.%-m.%Y", "%H:%M:%S"};
inline constexpr LocalePatterns kCaES{"ca_ES", "%-d/%-m/%y", "%T"};
inline constexpr LocalePatterns kHiIN{"hi_IN", "%-d/%-m/%y", "%I:%M:%S %p %Z"};
// %Y年%m月%d日 and %H時%M分%S秒
inline constexpr LocalePatterns kJaJP{"ja_JP", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
                                      "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92"};
// %Y년 %m월 %d일 and %H시 %M분 %S초
inline constexpr LocalePatterns kKoKR{"ko_KR", "%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC",
                                      "%H\xEC\x8B\x9C %M\xEB\xB6\x84 %S\xEC\xB4\x88"};
// %Y年%m月%d日 and %H时%M分%S秒
inline constexpr LocalePatterns kZhCN{"zh_CN", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
                                      "%H\xE6\x97\xB6%M\xE5\x88\x86%S\xE7\xA7\x92"};
inline constexpr LocalePatterns kSlSI{"sl_SI", "%d. %m. %Y", "%T"};
inline constexpr LocalePatterns kLvLV{"lv_LV", "%Y.%m.%d.", "%T"};
inline constexpr LocalePatterns kFiFI{"fi_FI", "%d.%m.%Y", "%H.%M.%S"};
inline constexpr LocalePatterns kBgBG{"bg_BG", "%e.%m.%Y", "%k:%M:%S"};
inline constexpr LocalePatterns kSqAL{"sq_AL", "%-d.%-m.%y", "%I:%M:%S.%p %Z"};
// Padding: day unpadded, month padded; %e; unpadded month/day/year and
// year/month/day; the O modifier on every field.
inline constexpr LocalePatterns kSaIN{"sa_IN", "%-d-%m-%y", "%I:%M:%S %p %Z"};
inline constexpr LocalePatterns kAsIN{"as_IN", "%e-%m-%Y", "%I.%M.%S %p"};
inline constexpr LocalePatterns kBrxIN{"brx_IN", "%-m/%-d/%y", "%I:%M:%S %p %Z"};
inline constexpr LocalePatterns kNeNP{"ne_NP", "%y/%-m/%-d", "%H:%M:%S"};
inline constexpr LocalePatterns kOrIN{"or_IN", "%Od-%Om-%Oy", "%OI:%OM:%OS %p"};
inline constexpr LocalePatterns kNanTW{"nan_TW@latin", "%F", "%r"};
inline constexpr LocalePatterns kThTH{"th_TH", "%d/%m/%Ey", "%H:%M:%S"};
// Less common shapes of the same data.
inline constexpr LocalePatterns kFoFO{"fo_FO", "%d/%m-%Y", "%T"};  // two separators
inline constexpr LocalePatterns kCeRU{"ce_RU", "%Y.%d.%m", "%T"};  // year/day/month
inline constexpr LocalePatterns kFaIR{"fa_IR", "%Oy/%Om/%Od", "%OH:%OM:%OS"};
inline constexpr LocalePatterns kNbNO{"nb_NO", "%d. %b %Y", "kl. %H.%M %z"};  // month by name
// %a، %d-%m-%Y: a weekday name and an Arabic comma before the fields
inline constexpr LocalePatterns kUgCN{"ug_CN", "%a\xD8\x8C %d-%m-%Y", "%T"};
inline constexpr LocalePatterns kEuES{"eu_ES", "%a, %Y.eko %bren %da", "%T"};  // month by name

}  // namespace linkdb2txt::testing_patterns
