#!/usr/bin/env bash
# Makes the demo label site from nothing but Debian tools (ffmpeg, ImageMagick, openssl, iconv):
# tracks with ID3 tags, 24 looping radio stations, the hourly jingle, banners (PNG, JPEG,
# animated GIF), section pages, the lists, the ads of 24 hours, and an update descriptor with a
# setup signed by a demo publisher whose demo CA the demo installation trusts.
#
#   make-demo-content.sh [--out DIR] [--base-url URL] [--lists-to DIR] [--no-media]
#
# DIR (default build/demo-content) is the site's content folder; the demo keys go beside it in
# DIR-keys (never served). Sounds and pictures are made once; the documents, which name URL
# (default http://127.0.0.1:8780), are written on every call. --lists-to also writes
# playlist.xml, radio.xml and ads.xml into another folder (how resources/shipped is made).
# --no-media writes only the documents, pages, keys and setup (for tests).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=build/demo-content
BASE=http://127.0.0.1:8780
LISTS_TO=
MEDIA=1
while [ $# -gt 0 ]; do
  case "$1" in
    --out) OUT=$2; shift 2 ;;
    --base-url) BASE=${2%/}; shift 2 ;;
    --lists-to) LISTS_TO=$2; shift 2 ;;
    --no-media) MEDIA=0; shift ;;
    *) echo "make-demo-content: unknown argument $1" >&2; exit 2 ;;
  esac
done
OUT=$(realpath -m "$OUT")
KEYS="$OUT-keys"
MEDIA_VERSION=3
. scripts/demo-music.sh

# Tracks: file|title|artist|album|seconds|year|sound. The last three are the new tracks that
# playlist-more.xml puts at the top.
TRACKS=(
  "01|Утренний туман|Алиса Ветрова|Северный свет|24|2023|chords 220 2.5"
  "02|Neon Drive|The Vectors|Night City|22|2024|arp 220 8"
  "03|Белые ночи|Квартет «Нева»|Петербург|26|2022|melody 392 3"
  "04|Rainfall|Mira Sol|Weather Report|20|2024|noise 55 0.15"
  "05|Дорога домой|Полустанок|Поезда|24|2023|beat 55 112"
  "06|Midnight Tones|Echo Park|Signals|21|2021|melody 523.25 2"
  "07|Звёзды над Волгой|Алиса Ветрова|Северный свет|25|2023|arp 293.66 6"
  "08|Café Lumière|Les Ondes|Paris, 6h|23|2020|song 196 392"
  "09|Ёлки-палки|ВИА «Снегири»|Зима|20|2022|beat 73.42 132"
  "10|Deep Blue|Mira Sol|Weather Report|22|2024|noise 41.2 0.08"
  "11|Колыбельная|Ольга Лунина|Сны|27|2021|melody 329.63 1.5"
  "12|Rock'n'Roll Station|The Vectors|Night City|20|2024|beat 82.41 150"
  "13|Полёт над городом|Echo Park|Signals|23|2022|song 174.61 349.23"
  "14|Снегопад|ВИА «Снегири»|Зима|21|2022|chords 261.63 1.5"
  "15|Sunrise Avenue|Les Ondes|Paris, 6h|24|2020|arp 329.63 10"
  "16|Последний трамвай|Полустанок|Поезда|22|2023|song 146.83 293.66"
  "17|Новый день|Алиса Ветрова|Весна|21|2025|song 233.08 466.16"
  "18|First Light|Echo Park|Dawn|20|2025|arp 246.94 7"
  "19|Весна идёт|Ольга Лунина|Весна|22|2025|melody 440 3.5"
)
BASE_COUNT=16

# Stations, row h = hour h: name|genre
STATIONS=(
  "Полночный джаз|Jazz" "Night Drive FM|Synthwave" "Тихий час|Ambient" "Deep Space Radio|Space"
  "Ранние пташки|Folk" "Радио Ретро-1251|Ретро" "Morning Coffee|Lounge" "Quote; Unquote FM|Talk & Pop"
  "Бодрое утро|Pop" "Classic Hits|Rock" "Северное сияние|Ambient" "Lunch Beat|House"
  "Полдень|Эстрада" "Indie Afternoon|Indie" "Дачный сезон|Шансон" "Afternoon Groove|Funk"
  "Вечерний город|Chillout" "Rush Hour|Electro" "Сумерки|Trip-Hop" "Dinner Jazz|Jazz"
  "Весёлый вечер|Dance" "Late Show|Rock" "Лунная дорожка|Lounge" "Goodnight Radio|Downtempo"
)
SECTIONS=("news|Новости" "releases|Релизы" "artists|Артисты" "video|Видео" "concerts|Концерты" "shop|Магазин" "forum|Форум" "about|О лейбле")

VERSION=$(sed -n 's/^project(Orvanta VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
NEXT_VERSION="${VERSION%.*}.$(( ${VERSION##*.} + 1 ))"

say() { echo "make-demo-content: $*"; }
xml() { local v=${1//&/"&amp;"}; v=${v//</"&lt;"}; v=${v//>/"&gt;"}; printf '%s' "${v//\"/"&quot;"}"; }
field() { IFS='|' read -r -a F <<<"$1"; }
mmss() { printf '%d:%02d' $(( $1 / 60 )) $(( $1 % 60 )); }
two() { printf -v "$1" '%02d' "$2"; }   # two NAME NUMBER: NAME = the number with two digits

# ID3v1 at the end of an MP3: Russian text in Windows-1251, as players of the time wrote it.
id3v1() { # file title artist album year track
  fixed() { # text bytes: the text in Windows-1251, cut or padded with zeros to `bytes`
    local s n
    s=$(printf '%s' "$1" | iconv -f UTF-8 -t CP1251//TRANSLIT 2>/dev/null | head -c "$2" || true)
    n=$(printf '%s' "$s" | wc -c)
    printf '%s' "$s"
    head -c $(( $2 - n )) /dev/zero
  }
  { printf 'TAG'; fixed "$2" 30; fixed "$3" 30; fixed "$4" 30; fixed "$5" 4; fixed "Orvanta demo" 28
    printf '\0'; printf "\\x$(printf '%02x' "$6")"; printf '\x0c'; } >>"$1"
}

sound() { # expression seconds out.wav
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc=exprs='$1':s=44100:d=$2" \
    -af "afade=t=in:d=0.05,volume=1.8,alimiter=limit=0.9" -ac 2 "$3"
}

make_tracks() {
  mkdir -p "$OUT/music" "$OUT/radio/loops"
  local i=0
  for t in "${TRACKS[@]}"; do
    field "$t"; i=$((i + 1))
    local wav="$OUT/.work/${F[0]}.wav"
    sound "$(${F[6]})" "${F[4]}" "$wav"
    # Half of the tracks carry an ID3v2 tag as well; all carry ID3v1.
    local tags=(-id3v2_version 0 -write_id3v1 0)
    if [ $((i % 2)) -eq 1 ]; then tags=(-id3v2_version 3 -metadata "title=${F[1]}" -metadata "artist=${F[2]}" -metadata "album=${F[3]}" -metadata "date=${F[5]}"); fi
    ffmpeg -nostdin -loglevel error -y -i "$wav" -b:a 128k "${tags[@]}" -write_xing 1 "$OUT/music/${F[0]}.mp3"
    id3v1 "$OUT/music/${F[0]}.mp3" "${F[1]}" "${F[2]}" "${F[3]}" "${F[5]}" "$i"
    # The first twelve sounds, without tags and at a constant rate, are the stations' loops.
    if [ "$i" -le 12 ]; then
      ffmpeg -nostdin -loglevel error -y -i "$wav" -b:a 128k -id3v2_version 0 -write_xing 0 "$OUT/radio/loops/${F[0]}.mp3"
    fi
  done
}

make_jingle() {
  mkdir -p "$OUT/wp-content/uploads"
  sound "$(chime)" 4.5 "$OUT/.work/jingle.wav"
  ffmpeg -nostdin -loglevel error -y -i "$OUT/.work/jingle.wav" -b:a 128k -id3v2_version 3 \
    -metadata "title=Orvanta — позывной" "$OUT/wp-content/uploads/radio.mp3"
}

make_banners() {
  mkdir -p "$OUT/banners"
  local font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  local h
  for h in $(seq 0 23); do
    local hh; hh=$(printf '%02d' "$h")
    field "${STATIONS[$h]}"
    local hue=$(( h * 15 )) from to
    from=$(convert xc:"hsl($hue,70%,25%)" -format '#%[hex:p{0,0}]' info:)
    to=$(convert xc:"hsl($(( (hue + 60) % 360 )),80%,45%)" -format '#%[hex:p{0,0}]' info:)
    local args=(-size 339x176 "gradient:$from-$to" -font "$font" -fill white -gravity center
                -pointsize 26 -annotate +0-30 "${F[0]}" -pointsize 16 -annotate +0+12 "$hh:00 — ${F[1]}"
                -pointsize 13 -annotate +0+48 "Orvanta Records")
    case $((h % 3)) in
      0) convert "${args[@]}" "$OUT/banners/banner$hh.png" ;;
      1) convert "${args[@]}" -quality 85 "$OUT/banners/banner$hh.jpg" ;;
      2) local frames=() c
         for c in white '#ffd060' '#80e0ff' '#ffa0c0'; do
           convert "${args[@]/white/$c}" "$OUT/.work/f$c.gif"; frames+=("$OUT/.work/f$c.gif")
         done
         convert -delay 40 -loop 0 "${frames[@]}" "$OUT/banners/banner$hh.gif" ;;
    esac
  done
}

banner_url() { # hour
  local hh; two hh "$1"
  case $(($1 % 3)) in 0) echo "$BASE/banners/banner$hh.png" ;; 1) echo "$BASE/banners/banner$hh.jpg" ;; 2) echo "$BASE/banners/banner$hh.gif" ;; esac
}

make_media() {
  if [ "$(cat "$OUT/.media-done" 2>/dev/null)" = "$MEDIA_VERSION" ]; then
    return
  fi
  say "making sounds and pictures in $OUT (once, about a minute)"
  mkdir -p "$OUT/.work"
  make_tracks
  make_jingle
  make_banners
  rm -rf "$OUT/.work"
  echo "$MEDIA_VERSION" >"$OUT/.media-done"
}

write_playlist() { # file first-index last-index [first-index last-index]...
  local file=$1; shift
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<playlist>'
    while [ $# -gt 0 ]; do
      local i
      for (( i = $1; i <= $2; i++ )); do
        field "${TRACKS[$i]}"
        echo "  <item>"
        echo "    <song src=\"$BASE/music/${F[0]}.mp3\" track=\"$(xml "${F[1]}")\" duration=\"$(mmss "${F[4]}")\"/>"
        echo "    <info artist=\"$(xml "${F[2]}")\" album=\"$(xml "${F[3]}")\"/>"
        echo "    <itunes link=\"$BASE/pages/releases/#track-${F[0]}\"/>"
        echo "  </item>"
      done
      shift 2
    done
    echo '</playlist>'
  } >"$file.tmp" && mv "$file.tmp" "$file"
}

station_titles() { # hour
  case $1 in
    5) printf '%s\n' "Алла Пугачёва - Миллион алых роз" "Ласковый май - Белые розы" "Кино - Группа крови" \
                     "Машина времени - Поворот" "Ретро-час: Песня года" ;;
    7) printf '%s\n' "It's \"Live\"; Part 1" "O'Brien & Sons - Don't Stop; Won't Stop" "Title='Quoted'; StreamUrl='x';" \
                     "Semi;colon;Band - \"A;B\"" "Ведущий: \"Доброе утро\"; в эфире" ;;
    *) local k
       for k in 0 1 2 3 4; do
         field "${TRACKS[$(( ($1 * 3 + k * 5) % ${#TRACKS[@]} ))]}"
         echo "${F[2]} - ${F[1]}"
       done ;;
  esac
}

write_stations() {
  local h
  for (( h = 0; h < 24; h++ )); do
    local hh; two hh "$h"
    field "${STATIONS[$h]}"
    {
      echo "# Station of hour $h"
      echo "name=${F[0]}"
      echo "genre=${F[1]}"
      local loop; two loop $(( h % 12 + 1 ))
      echo "audio=radio/loops/$loop.mp3"
      echo "bitrate=128"
      echo "interval=8"
      echo "metaint=16000"
      echo "burst=2"
      station_titles "$h" | sed 's/^/title=/'
    } >"$OUT/radio/$hh.icy.tmp"
    # One station sends its titles (and its name) in Windows-1251, as old servers did.
    if [ "$h" -eq 5 ]; then
      iconv -f UTF-8 -t CP1251 "$OUT/radio/$hh.icy.tmp" >"$OUT/radio/$hh.icy.tmp2" && mv "$OUT/radio/$hh.icy.tmp2" "$OUT/radio/$hh.icy.tmp"
    fi
    mv "$OUT/radio/$hh.icy.tmp" "$OUT/radio/$hh.icy"
  done
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<radio>'
    for (( h = 0; h < 24; h++ )); do
      field "${STATIONS[$h]}"
      local hh; two hh "$h"
      echo "  <track url=\"$BASE/radio/$hh\" title=\"$(xml "${F[0]}")\" genre=\"$(xml "${F[1]}")\" hour=\"$h\"/>"
    done
    echo '</radio>'
  } >"$OUT/ovres/radio.xml.tmp" && mv "$OUT/ovres/radio.xml.tmp" "$OUT/ovres/radio.xml"
}

write_ads() {
  local texts=(
    "<b>Новый альбом</b> Алисы Ветровой «Северный свет» — <font color=\"#ffb040\">уже в продаже!</font> <a href=\"$BASE/pages/releases/\">Слушать</a>"
    "<b>Orvanta Records</b> — <i>музыка, которая с вами всю ночь</i>. <a href=\"$BASE/pages/about/\">О лейбле</a>"
    "Концерт группы <b>«Полустанок»</b> в эту субботу! <font color=\"#60d0ff\">Билеты</font> — <a href=\"$BASE/pages/concerts/\">здесь</a>"
    "<font color=\"#ff6060\"><b>Скидка 20%</b></font> на все релизы в нашем магазине. <a href=\"$BASE/pages/shop/\">В магазин</a>"
    "Новое видео <b>The Vectors — Neon Drive</b>. <a href=\"$BASE/pages/video/\">Смотреть</a>"
    "Обсудите новинки на <b>форуме</b> Orvanta: <a href=\"$BASE/pages/forum/\">присоединяйтесь</a>"
  )
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<ads>'
    local h
    for (( h = 0; h < 24; h++ )); do
      local section=${SECTIONS[$(( h % 8 ))]%%|*} hh
      two hh "$h"
      echo "  <hour n=\"$h\">"
      echo "    <ad value=\"$(xml "<b>$hh:00</b> ${texts[$(( h % ${#texts[@]} ))]}")\"/>"
      echo "    <banner pic=\"$(banner_url "$h")\" url=\"$BASE/pages/$section/\"/>"
      echo "  </hour>"
    done
    echo '</ads>'
  } >"$OUT/ovres/ads.xml.tmp" && mv "$OUT/ovres/ads.xml.tmp" "$OUT/ovres/ads.xml"
}

write_pages() {
  page() { # file title body
    mkdir -p "$(dirname "$1")"
    {
      echo "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>$2 — Orvanta Records</title>"
      echo "<style>body{font-family:sans-serif;background:#1a1a1a;color:#ddd;margin:2em}a{color:#6cf}nav a{margin-right:1em}</style></head><body>"
      echo "<nav><a href=\"$BASE/\">Главная</a>"
      local s; for s in "${SECTIONS[@]}"; do echo "<a href=\"$BASE/pages/${s%%|*}/\">${s#*|}</a>"; done
      echo "</nav><h1>$2</h1>$3<p><small>Демонстрационный сайт лейбла Orvanta Records на этом компьютере.</small></p></body></html>"
    } >"$1"
  }
  page "$OUT/index.html" "Orvanta Records" "<p>Добро пожаловать на сайт лейбла.</p>"
  local s
  for s in "${SECTIONS[@]}"; do
    page "$OUT/pages/${s%%|*}/index.html" "${s#*|}" "<p>Раздел «${s#*|}».</p>"
  done
}

make_keys() {
  [ -f "$KEYS/publisher.key" ] && [ -f "$KEYS/ca.pem" ] && return
  say "making the demo CA and publisher keys in $KEYS"
  mkdir -p "$KEYS"
  chmod 700 "$KEYS"
  (
    cd "$KEYS"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/O=Orvanta Demo/CN=Orvanta Demo CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout publisher.key -out publisher.csr -subj "/O=Orvanta Demo/CN=Orvanta Demo Publisher" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >publisher.ext
    openssl x509 -req -in publisher.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile publisher.ext -out publisher.pem 2>/dev/null
    echo "Orvanta Demo Publisher" >publisher.name
  )
}

write_update() {
  make_keys
  mkdir -p "$OUT/setup"
  local setup="$OUT/setup/orvanta-setup-$NEXT_VERSION.run"
  cat >"$setup.tmp" <<EOF
#!/bin/sh
# Orvanta $NEXT_VERSION demo setup. It installs nothing: it leaves a note that it ran.
note="\$(dirname "\$0")/setup-ran.txt"
echo "Orvanta demo setup $NEXT_VERSION ran at \$(date)" >"\$note"
echo "Orvanta demo setup $NEXT_VERSION ran; see \$note"
EOF
  chmod 755 "$setup.tmp" && mv "$setup.tmp" "$setup"
  openssl cms -sign -binary -in "$setup" -signer "$KEYS/publisher.pem" -inkey "$KEYS/publisher.key" \
    -outform DER -out "$setup.p7s.tmp" && mv "$setup.p7s.tmp" "$setup.p7s"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<upgrade version=\"$NEXT_VERSION\" url=\"$BASE/setup/$(basename "$setup")\">"
    local f
    for f in "Новый скин «Полночь»" "Список треков загружается быстрее" "Исправлено: радио не переключалось в полночь" \
             "Подсказки кнопок стали понятнее" "Ссылки с & в адресе открываются верно"; do
      echo "  <feature value=\"$(xml "$f")\"/>"
    done
    echo '</upgrade>'
  } >"$OUT/ovres/upgrade.xml.tmp" && mv "$OUT/ovres/upgrade.xml.tmp" "$OUT/ovres/upgrade.xml"
}

if [ "$MEDIA" = 1 ]; then make_media; fi
mkdir -p "$OUT/ovres" "$OUT/radio"
write_playlist "$OUT/ovres/playlist-base.xml" 0 $((BASE_COUNT - 1))
write_playlist "$OUT/ovres/playlist-more.xml" "$BASE_COUNT" $((${#TRACKS[@]} - 1)) 0 $((BASE_COUNT - 1))
cp "$OUT/ovres/playlist-base.xml" "$OUT/ovres/playlist.xml.tmp" && mv "$OUT/ovres/playlist.xml.tmp" "$OUT/ovres/playlist.xml"
write_stations
write_ads
write_pages
write_update
if [ -n "$LISTS_TO" ]; then
  mkdir -p "$LISTS_TO"
  cp "$OUT/ovres/playlist-base.xml" "$LISTS_TO/playlist.xml"
  cp "$OUT/ovres/radio.xml" "$OUT/ovres/ads.xml" "$LISTS_TO/"
fi
say "site content for $BASE is in $OUT"
