// The help screen of the key "?".
#include "recorder/commands.h"
#include "recorder/console.h"
#include "recorder/settings.h"

namespace tova {

namespace {

// Rows 0 to 17, each ended by CR LF, then a lone LF that leaves row 18 empty.
constexpr char kHelpText[] =
    // * 8 ch A/D ｺﾝﾊﾞ-ﾀ ﾃﾞｰﾀ表示ﾌﾟﾛｸﾞﾗﾑ (TOVA.EXE)  1996-02-19
    "* 8 ch A/D \xBA\xDD\xCA\xDE-\xC0 \xC3\xDE\xB0\xC0\x95\x5C\x8E\xA6\xCC\xDF\xDB\xB8\xDE\xD7\xD1"
    " (TOVA.EXE)  1996-02-19\r\n"
    "\r\n"
    //  0         : 全chをon
    " 0         : \x91\x53"
    "ch\x82\xF0on\r\n"
    //  1～8      : 各chをon/off
    " 1\x81\x60"
    "8      : \x8A\x65"
    "ch\x82\xF0on/off\r\n"
    //  !～(      : ch1～8の色指定(1～F)
    " !\x81\x60(      : ch1\x81\x60"
    "8\x82\xCC\x90\x46\x8E\x77\x92\xE8(1\x81\x60"
    "F)\r\n"
    //  )         : ｶｰｿﾙ(縦ﾗｲﾝ)色指定
    " )         : \xB6\xB0\xBF\xD9(\x8F\x63\xD7\xB2\xDD)\x90\x46\x8E\x77\x92\xE8\r\n"
    //  Q～I,q～i : 表示ﾚﾝｼﾞｽｹｰﾙ up/down
    " Q\x81\x60I,q\x81\x60i : \x95\x5C\x8E\xA6\xDA\xDD\xBC\xDE\xBD\xB9\xB0\xD9 up/down\r\n"
    //  A～K,a～k : 表示ｵﾌｾｯﾄ(ｾﾞﾛ点位置)up/down (縦横独立)
    " A\x81\x60K,a\x81\x60k : \x95\x5C\x8E\xA6\xB5\xCC\xBE\xAF\xC4(\xBE\xDE\xDB\x93\x5F\x88\xCA"
    "\x92\x75)up/down (\x8F\x63\x89\xA1\x93\xC6\x97\xA7)\r\n"
    //  ｢,｣  ｢.｣  : 表示速度 slow/fast
    " \xA2,\xA3  \xA2.\xA3  : \x95\x5C\x8E\xA6\x91\xAC\x93\x78 slow/fast\r\n"
    //  Z         : ｾﾞﾛ点を表示
    " Z         : \xBE\xDE\xDB\x93\x5F\x82\xF0\x95\x5C\x8E\xA6\r\n"
    //  X         : 横表示/縦ｽｸﾛｰﾙ切換
    " X         : \x89\xA1\x95\x5C\x8E\xA6/\x8F\x63\xBD\xB8\xDB\xB0\xD9\x90\xD8\x8A\xB7\r\n"
    //  P,p       : ｸﾞﾗﾌｨｯｸ ﾃﾞｰﾀ ﾌﾟﾘﾝﾄ (PR-201ﾓｰﾄﾞ)
    " P,p       : \xB8\xDE\xD7\xCC\xA8\xAF\xB8 \xC3\xDE\xB0\xC0 \xCC\xDF\xD8\xDD\xC4 "
    "(PR-201\xD3\xB0"
    "\xC4\xDE)\r\n"
    //  @         : 画面消去
    " @         : \x89\xE6\x96\xCA\x8F\xC1\x8B\x8E\r\n"
    //  ｽﾍﾟｰｽ     : 表示一時停止 (次のｽﾍﾟｰｽで再開)
    " \xBD\xCD\xDF\xB0\xBD     : \x95\x5C\x8E\xA6\x88\xEA\x8E\x9E\x92\xE2\x8E\x7E (\x8E\x9F\x82"
    "\xCC\xBD\xCD\xDF\xB0\xBD\x82\xC5\x8D\xC4\x8A\x4A)\r\n"
    //              (表示速度10未満のときは画面右端で停止)
    "             (\x95\x5C\x8E\xA6\x91\xAC\x93\x78"
    "10\x96\xA2\x96\x9E\x82\xCC\x82\xC6\x82\xAB\x82\xCD\x89\xE6\x96\xCA\x89\x45\x92\x5B\x82\xC5"
    "\x92\xE2\x8E\x7E)\r\n"
    //  ?         : Help 表示
    " ?         : Help \x95\x5C\x8E\xA6\r\n"
    //  ESC       : Quit (TOVA.BCFに設定ﾊﾟﾗﾒｰﾀをｾｰﾌﾞしてMS-DOSに戻る)
    " ESC       : Quit "
    "(TOVA.BCF\x82\xC9\x90\xDD\x92\xE8\xCA\xDF\xD7\xD2\xB0\xC0\x82\xF0\xBE\xB0\xCC"
    "\xDE\x82\xB5\x82\xC4MS-DOS\x82\xC9\x96\xDF\x82\xE9)\r\n"
    //  ctrl-C    : Quit (ﾊﾟﾗﾒｰﾀｾｰﾌﾞなし)
    " ctrl-C    : Quit (\xCA\xDF\xD7\xD2\xB0\xC0\xBE\xB0\xCC\xDE\x82\xC8\x82\xB5)\r\n"
    "\n";

// "(8255 I/Oﾎﾞｰﾄﾞｱﾄﾞﾚｽ=" (8255 I/O board address=)
constexpr char kAddressText[] = "(8255 I/O\xCE\xDE\xB0\xC4\xDE\xB1\xC4\xDE\xDA\xBD=";

}  // namespace

void show_help() {
    locate(0, 0);
    put_text(kHelpText);
    put_text(kAddressText);
    put_hex_word(settings.base_address.load());
    put_text(")\r\n");
}

}  // namespace tova
