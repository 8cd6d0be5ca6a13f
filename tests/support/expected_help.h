// TOVA's help screen as the operator reads it (UTF-8 of the Shift-JIS text), rows 0 to 19 with the
// default base address on the last row: one expectation for the unit and the whole-program tests.
#pragma once

#include <string>
#include <vector>

namespace expected {

inline const std::vector<std::string>& help_rows() {
    static const std::vector<std::string> rows = {
        "* 8 ch A/D ｺﾝﾊﾞ-ﾀ ﾃﾞｰﾀ表示ﾌﾟﾛｸﾞﾗﾑ (TOVA.EXE)  1996-02-19",
        "",
        " 0         : 全chをon",
        " 1～8      : 各chをon/off",
        " !～(      : ch1～8の色指定(1～F)",
        " )         : ｶｰｿﾙ(縦ﾗｲﾝ)色指定",
        " Q～I,q～i : 表示ﾚﾝｼﾞｽｹｰﾙ up/down",
        " A～K,a～k : 表示ｵﾌｾｯﾄ(ｾﾞﾛ点位置)up/down (縦横独立)",
        " ｢,｣  ｢.｣  : 表示速度 slow/fast",
        " Z         : ｾﾞﾛ点を表示",
        " X         : 横表示/縦ｽｸﾛｰﾙ切換",
        " P,p       : ｸﾞﾗﾌｨｯｸ ﾃﾞｰﾀ ﾌﾟﾘﾝﾄ (PR-201ﾓｰﾄﾞ)",
        " @         : 画面消去",
        " ｽﾍﾟｰｽ     : 表示一時停止 (次のｽﾍﾟｰｽで再開)",
        "             (表示速度10未満のときは画面右端で停止)",
        " ?         : Help 表示",
        " ESC       : Quit (TOVA.BCFに設定ﾊﾟﾗﾒｰﾀをｾｰﾌﾞしてMS-DOSに戻る)",
        " ctrl-C    : Quit (ﾊﾟﾗﾒｰﾀｾｰﾌﾞなし)",
        "",
        "(8255 I/Oﾎﾞｰﾄﾞｱﾄﾞﾚｽ=00D0)",
    };
    return rows;
}

}  // namespace expected
