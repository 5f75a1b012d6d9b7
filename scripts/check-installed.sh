#!/usr/bin/env bash
# Installs a build into a staging folder and uses it the way another project would:
# outside the source tree, a CMake project through find_package(Kestrelon), one that
# asks for the image library's component alone where OpenCV is not found, and a plain
# C program through cc and pkg-config each load box.png and save it as JPEG; the JPEG
# is then checked with tools that are not ours (djpeg, ImageMagick's compare).
# The wxWidgets layer's package target is linked into a small program as well, the
# engine's example is linked through pkg-config with the same libraries as through the
# package, and every installed header must compile alone within the installed tree,
# without warnings. The installed files must name no folder of the build machine, and
# the archives define no global name that a program of its own could meet by accident.
# Usage: scripts/check-installed.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
data=${KESTREL_TEST_DATA:-$(cd "$here/.." && pwd)/shared/data}
box="$data/box.png"
[ -f "$box" ] || { echo "check-installed: $box is missing"; exit 1; }

work=$(mktemp -d /tmp/kestrel-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
# The consumers' sources are copied out, so nothing of the tree is within their reach.
cp -r "$here/testing/installed" "$work/consumer"
cp "$here/engine/tests/example/engine_example.c" "$work/consumer/"

# Is OUT a 324 x 223 grey JPEG that looks like box.png?
check_jpeg() {
  local out=$1 how=$2
  local header
  header=$(djpeg -pnm "$out" | head -c 15 | tr '\n' ' ')
  if [[ "$header" != "P5 324 223 255 "* ]]; then
    echo "check-installed ($how): $out is not a 324 x 223 grey JPEG (djpeg: $header)"
    return 1
  fi
  # Mean absolute error as a fraction of the range (compare prints it in brackets).
  local error
  error=$(compare -metric MAE "$box" "$out" null: 2>&1 | sed -e 's/.*(\(.*\)).*/\1/')
  if ! [[ "$error" =~ ^[0-9.e+-]+$ ]] || ! awk -v e="$error" 'BEGIN { exit !(e + 0 < 0.025) }'; then
    echo "check-installed ($how): $out differs from box.png by $error of the range"
    return 1
  fi
  echo "check-installed ($how): box.png saved as a 324 x 223 JPEG, mean error $error"
}

status=0
cmake -S "$work/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$stage" \
  -DENGINE_EXAMPLE="$work/consumer/engine_example.c" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; echo "check-installed (CMake package): the project did not build"; exit 1; }
"$work/cmake-build/box_to_jpeg" "$box" "$work/cmake.jpg" && check_jpeg "$work/cmake.jpg" "CMake package" || status=1
# The seven readable formats' patterns, through the wxWidgets layer's target.
filters=$("$work/cmake-build/read_filters" || true)
expected="*.bmp;*.dib;*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl;*.png;*.wsq;*.pct;*.jp2"
if [ "$filters" = "$expected" ]; then
  echo "check-installed (CMake package): the wxWidgets layer lists all seven readable formats"
else
  echo "check-installed (CMake package): the wxWidgets layer gave the filters '$filters'"
  status=1
fi

# The image library's component alone, with OpenCV's lookup disabled: only what the
# images link is looked up. Asking for a component that does not exist fails, naming it.
images_build="$work/images-build"
cmake -S "$work/consumer/images" -B "$images_build" -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenCV=ON >"$work/images.log" 2>&1 &&
  cmake --build "$images_build" >>"$work/images.log" 2>&1 ||
  { cat "$work/images.log"; echo "check-installed (images component): the project did not build without OpenCV"; exit 1; }
"$images_build/box_to_jpeg" "$box" "$work/images.jpg" && check_jpeg "$work/images.jpg" "images component" || status=1
if cmake -S "$work/consumer/images" -B "$images_build" -DKESTRELON_COMPONENTS="images;nosuch" >"$work/unknown.log" 2>&1; then
  echo "check-installed (CMake package): a component that does not exist was found"
  status=1
elif ! grep -q 'Kestrelon has no component nosuch' "$work/unknown.log" ||
     ! grep -q 'set Kestrelon_FOUND to FALSE' "$work/unknown.log"; then
  cat "$work/unknown.log"
  echo "check-installed (CMake package): asking for a component that does not exist failed without naming it"
  status=1
else
  echo "check-installed (CMake package): the images alone build without OpenCV, an unknown component is refused"
fi

export PKG_CONFIG_PATH="$stage/lib/pkgconfig"
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
cc -Wall -Wextra -o "$work/pc_box_to_jpeg" "$work/consumer/box_to_jpeg.c" \
  $(pkg-config --cflags --libs kestrelon-images) ||
  { echo "check-installed (pkg-config): the program did not build"; exit 1; }
"$work/pc_box_to_jpeg" "$box" "$work/pkg-config.jpg" && check_jpeg "$work/pkg-config.jpg" "pkg-config" || status=1

# The engine's example through pkg-config: both links record every shared library they
# are given (--no-as-needed), and the two must be given the same ones (OpenCV's among
# them: the modules the engine uses, not every module OpenCV has).
# shellcheck disable=SC2046
cc -Wall -Wextra -Wl,--no-as-needed -o "$work/pc_engine_example" "$work/consumer/engine_example.c" \
  $(pkg-config --cflags --libs kestrelon-engine) ||
  { echo "check-installed (pkg-config): the engine example did not build"; exit 1; }
# zlib aside: CMake's FindPNG links it beside libpng, libpng's own pkg-config file only
# for a static libpng.
needed() { readelf -d "$1" | sed -n -e 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^libz\.' | sort; }
if ! diff <(needed "$work/cmake-build/engine_example") <(needed "$work/pc_engine_example") >"$work/needed.diff"; then
  echo "check-installed (pkg-config): kestrelon-engine links other libraries than Kestrelon::engine (< CMake, > pkg-config):"
  cat "$work/needed.diff"
  status=1
elif ! needed "$work/pc_engine_example" | grep -q '^libopencv_core'; then
  echo "check-installed (pkg-config): the engine example needs no OpenCV library"
  status=1
else
  echo "check-installed (pkg-config): kestrelon-engine links the $(needed "$work/pc_engine_example" | grep -c '^libopencv') OpenCV libraries Kestrelon::engine links"
fi

# The programs and the camera drivers beside them, which the device manager loads only
# from a folder and files that nobody but their owner can change.
for file in bin/algodemo bin/litesample bin/OrbiscanSampleHelp.zip \
            bin/Vcd/VcdPixord.so bin/Vcd/VcdCisco.so bin/Vcd/VcdV4l.so bin/Vcd/VcdProsilica.so; do
  [ -f "$stage/$file" ] || { echo "check-installed: $file is not installed"; status=1; }
done
loose=$(find "$stage/bin/Vcd" -perm /022)
[ -z "$loose" ] || { echo "check-installed: writable by group or others: $loose"; status=1; }
# A program of one's own finds the installed drivers through a Vcd/ beside it: here a
# link to the installed folder, and a camera list naming one (unreachable) IP camera.
mkdir "$work/cameras"
ln -s "$stage/bin/Vcd" "$work/cameras/Vcd"
# shellcheck disable=SC2046
cc -Wall -Wextra -o "$work/cameras/camera_example" "$here/devices/tests/example/camera_example.c" \
  $(pkg-config --cflags --libs kestrelon-devices kestrelon-images) ||
  { echo "check-installed (cameras): the camera example did not build"; exit 1; }
(umask 077 && printf 'rtsp://127.0.0.1:9/stream\n' >"$work/cameras/VcdPixordIpCameras.ini")
listing=$(cd "$work/cameras" && HOME="$work/cameras" ./camera_example) || listing="failed: $listing"
if grep -q '^camera 0: \[0\] PiXORD' <<<"$listing"; then
  echo "check-installed (cameras): a program of its own lists the installed IP camera driver's camera"
else
  echo "check-installed (cameras): the camera example listed: $listing"
  status=1
fi

# The installed headers: every one compiles alone within the installed tree, a C header
# as C99 and as C++17, a C++ header (one that opens a namespace, and the GUI layer's) as
# C++17, all warnings errors; only the GUI layer's reach wxWidgets, and none OpenCV or
# FFmpeg, which stay inside the libraries.
include="$stage/include/kestrelon"
warnings=(-Wall -Wextra -pedantic -Werror -fsyntax-only)
# shellcheck disable=SC2207  # pkg-config's flags are meant to split
# wx's own headers are system headers here: the warnings checked are ours.
wx_cflags=($(pkg-config --cflags-only-other kestrelon-gui)
           $(pkg-config --cflags-only-I kestrelon-gui | tr ' ' '\n' | grep -i 'wx' | sed -e 's/^-I/-isystem/'))
# A translation unit of one line that includes HEADER, compiled as LANGUAGE (c or c++).
compile_alone() {
  local header=$1 language=$2; shift 2
  printf '#include "%s"\n' "$(basename "$header")" |
    "${compilers[$language]}" "${standards[$language]}" "$@" -x "$language" -
}
# What that translation unit reads, one file a line.
headers_read() {
  compile_alone "$@" -M -MT x | sed -e 's/^x://' -e 's/\\$//' | tr ' ' '\n' | grep -v '^$'
}
declare -A compilers=([c]=cc [c++]=c++) standards=([c]=-std=c99 [c++]=-std=c++17)
alone=0 failed=0
for header in "$include"/*.h; do
  name=$(basename "$header")
  flags=(-I"$include")
  forbidden='opencv|/libav|/libsw|/wx/|/wx-[0-9]'
  if [[ "$name" == wx* ]]; then
    flags+=("${wx_cflags[@]}")
    forbidden='opencv|/libav|/libsw'
  fi
  if [[ "$name" == wx* ]] || grep -q '^namespace ' "$header"; then languages=(c++); else languages=(c c++); fi
  for language in "${languages[@]}"; do
    alone=$((alone + 1))
    if ! compile_alone "$header" "$language" "${warnings[@]}" "${flags[@]}"; then
      echo "check-installed: $name does not compile alone as ${standards[$language]#-std=}"
      failed=$((failed + 1))
      continue
    fi
    pulled=$(headers_read "$header" "$language" "${flags[@]}" | grep -E "$forbidden" | head -3 || true)
    if [ -n "$pulled" ]; then
      echo "check-installed: $name pulls in $(echo "$pulled" | tr '\n' ' ')"
      failed=$((failed + 1))
    fi
  done
done
if [ "$failed" = 0 ]; then
  echo "check-installed: $(ls "$include"/*.h | wc -l) installed headers, $alone compiles alone, each clean"
else
  status=1
fi

# And all of them together, in one translation unit.
for header in "$include"/*.h; do echo "#include \"$(basename "$header")\""; done >"$work/headers.cpp"
# shellcheck disable=SC2046
if c++ -std=c++17 -fsyntax-only "$work/headers.cpp" \
     $(pkg-config --cflags kestrelon-gui); then
  echo "check-installed: all $(ls "$include"/*.h | wc -l) installed headers compile together"
else
  echo "check-installed: the installed headers do not compile together"
  status=1
fi

# No installed file names the source or the build folder: the libraries' __FILE__ texts
# and the line tables they keep (debug information, what a user's backtraces read) are
# mapped to the source root (-ffile-prefix-map), and the package and pkg-config files
# find the install from their own place.
folders=("$here" "$build" "$(realpath "$here")" "$(realpath "$build")")
named=$(grep -rlF "${folders[@]/#/-e}" "$stage" || true)
if [ -n "$named" ]; then
  echo "check-installed: installed files name the build machine's folders (${folders[*]}):"
  for file in $named; do
    echo "  ${file#"$stage"/}: $(strings -a "$file" | grep -F "${folders[@]/#/-e}" | sort -u | head -3 | tr '\n' ' ')"
  done
  status=1
else
  echo "check-installed: no installed file names the source or the build folder"
fi

# The global names of the installed archives, which a program linking them meets with
# its own definitions (a user's `int SHOW_ERROR_MESSAGES;` must not clash with ours):
# - a C-linkage (unmangled) symbol, function or variable, must be declared in an
#   installed header: the public C API; DW.ref.* are the compiler's own (hidden, in
#   COMDAT groups, one for each personality routine or caught type);
# - a C++ variable defined here (a strong data symbol: B, D, R, G, S, C) must lie in
#   the project's namespace Kestrel, where the public C++ API's variables are (the
#   classes' NativeType members, for one) and where no program of its own defines
#   anything, or be made by the compiler for a class (vtable, VTT, typeinfo and its
#   name, construction vtable, guard variable, thread-local wrapper); weak ones (V, u)
#   come from inline functions and templates and merge with the same of other files.
# Everything else a library keeps to itself: internal linkage, or the namespace.
# The names the installed headers declare: their code's words, comments left out.
# shellcheck disable=SC2046
declared=$(c++ -std=c++17 -E -I"$include" "$work/headers.cpp" $(pkg-config --cflags kestrelon-gui) |
  awk -v folder="$include/" '/^# [0-9]+ "/ { mine = index(substr($3, 2), folder) == 1; next } mine' |
  grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
nm -A -g -P --defined-only "$stage"/lib/*.a 2>/dev/null | awk '{ print $1, $2, $3 }' >"$work/symbols"
# Unmangled names the headers do not declare, then C++ variables outside Kestrel.
offending=$(awk '$2 !~ /^_Z/ && $2 !~ /^DW\.ref\./' "$work/symbols" |
  awk 'NR == FNR { declared[$1] = 1; next } !($2 in declared)' <(echo "$declared") -)
strong_data=$(awk '$2 ~ /^_Z/ && $3 ~ /^[BDRGSC]$/ && $2 !~ /^_Z(TV|TT|TI|TS|TC|GV|TH|TW)/' "$work/symbols")
outside=$(paste -d ' ' <(echo "$strong_data") <(echo "$strong_data" | awk '{ print $2 }' | c++filt) |
  awk 'NF > 3 && $4 !~ /^Kestrel::/ { print $1, $2, $3 }')
offending=$(printf '%s\n%s\n' "$offending" "$outside" | grep -v '^$' | sort || true)
checked=$(wc -l <"$work/symbols")
if [ "$checked" -eq 0 ]; then
  echo "check-installed: nm listed no global symbol of the installed archives"
  status=1
elif [ -n "$offending" ]; then
  echo "check-installed: global names outside the public API (archive[member]: symbol type):"
  echo "$offending" | sed -e "s|^$stage/lib/||" -e 's/^/  /'
  status=1
else
  echo "check-installed: $checked global symbols of the installed archives, each public C API or in namespace Kestrel"
fi
exit $status
