#!/usr/bin/env bash
# Installs a build into a staging folder and uses it the way another project would:
# outside the source tree, a CMake project through find_package(Kestrelon), one that
# asks for the image library's component alone where OpenCV is not found, a project of
# C alone and a plain C program through cc and pkg-config each load box.png and save
# it as JPEG; the JPEG is then checked with tools that are not ours (djpeg,
# ImageMagick's compare). The C project links a program of each component.
# The wxWidgets layer's package target is linked into a small program as well, the
# engine's example is linked through pkg-config with the same libraries as through the
# package, and every installed header must compile alone within the installed tree,
# without warnings, with GCC and with clang. The installed files must name no folder
# of the build machine, and the archives define no global name that a program of its
# own could meet by accident.
# Usage: scripts/check-installed.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
data=${KESTREL_TEST_DATA:-$(cd "$here/.." && pwd)/shared/data}
box="$data/box.png"

work=$(mktemp -d /tmp/kestrel-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
video="$data/tree.avi" model="$box" scene="$data/box_in_scene.png"
# Without the shared test data, stand-ins made here take its place: a grey picture of
# box.png's size, a short AVI of FFmpeg's test source, and the engine example's own
# generated object and scene.
if [ ! -f "$box" ] || [ ! -f "$video" ] || [ ! -f "$scene" ]; then
  echo "check-installed: the test data is not in $data: generated stand-ins take its place"
  box="$work/box.png" video="$work/tree.avi" model="$work/model.png" scene="$work/scene.png"
  convert -size 324x223 gradient:black-white -depth 8 -type Grayscale "$box"
  ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v mpeg4 "$video"
  "$build/engine/engine_example_pair" "$model" "$scene" >/dev/null
fi
stage="$work/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
# The consumers' sources are copied out, so nothing of the tree is within their reach.
cp -r "$here/testing/installed" "$work/consumer"
cp "$here/engine/tests/example/engine_example.c" "$here/devices/tests/example/camera_example.c" "$work/consumer/"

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
(umask 077 && printf 'rtsp://127.0.0.1:9/stream\n' >"$work/cameras/VcdPixordIpCameras.ini")
# Does the camera example PROGRAM, placed beside that Vcd/, list the IP camera?
lists_the_camera() {
  local program=$1 how=$2 listing
  cp "$program" "$work/cameras/"
  listing=$(cd "$work/cameras" && HOME="$work/cameras" "./$(basename "$program")") || listing="failed: $listing"
  if grep -q '^camera 0: \[0\] PiXORD' <<<"$listing"; then
    echo "check-installed ($how): a program of its own lists the installed IP camera driver's camera"
  else
    echo "check-installed ($how): the camera example listed: $listing"
    return 1
  fi
}
# shellcheck disable=SC2046
cc -Wall -Wextra -o "$work/camera_example" "$here/devices/tests/example/camera_example.c" \
  $(pkg-config --cflags --libs kestrelon-devices kestrelon-images) ||
  { echo "check-installed (cameras): the camera example did not build"; exit 1; }
lists_the_camera "$work/camera_example" cameras || status=1

# A project of C alone (CMake links its programs with the C compiler, which brings no
# C++ runtime): a program of each component, each run. The GUI layer has no C header;
# its target links into a C program all the same.
c_build="$work/c-build"
cmake -S "$work/consumer/c" -B "$c_build" -DCMAKE_PREFIX_PATH="$stage" \
  -DENGINE_EXAMPLE="$work/consumer/engine_example.c" -DCAMERA_EXAMPLE="$work/consumer/camera_example.c" \
  >"$work/c.log" 2>&1 && cmake --build "$c_build" >>"$work/c.log" 2>&1 ||
  { cat "$work/c.log"; echo "check-installed (C project): the project did not build"; exit 1; }
c_failed=0
said=$("$c_build/core_stream" kestrel) || said="failed: $said"
[ "$said" = "read kestrel (length 7), stopwatch ticking" ] ||
  { echo "check-installed (C project): the core program said: $said"; c_failed=1; }
"$c_build/box_to_jpeg" "$box" "$work/c.jpg" && check_jpeg "$work/c.jpg" "C project, images" || c_failed=1
"$c_build/gui_box_to_jpeg" "$box" "$work/c-gui.jpg" && check_jpeg "$work/c-gui.jpg" "C project, GUI layer's target" ||
  c_failed=1
# The video's size and frames as FFmpeg's own prober counts them.
probed=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
           -of csv=p=0 "$video" | awk -F, '{ printf "%sx%s, %s frames counted, %s read", $1, $2, $3, $3 }')
said=$("$c_build/video_frames" "$video" 2>"$work/video.err") || said="failed: $said $(cat "$work/video.err")"
[ "$said" = "$probed" ] ||
  { echo "check-installed (C project): the video program said '$said', ffprobe '$probed'"; c_failed=1; }
said=$("$c_build/engine_example" "$model" "$scene") || said="failed: $said"
grep -q '^result model=1 ' <<<"$said" ||
  { echo "check-installed (C project): the engine example did not find the box: $said"; c_failed=1; }
lists_the_camera "$c_build/camera_example" "C project, devices" || c_failed=1
if [ "$c_failed" = 0 ]; then
  echo "check-installed (C project): the core, images, video, devices, engine and GUI layer's targets link into C programs, each ran"
else
  status=1
fi

# The installed headers: every one compiles alone within the installed tree, a C header
# as C99 and as C++17, a C++ header (one that opens a namespace, and the GUI layer's) as
# C++17, with GCC and with clang, all warnings errors; only the GUI layer's reach
# wxWidgets, and none OpenCV or FFmpeg, which stay inside the libraries.
include="$stage/include/kestrelon"
warnings=(-Wall -Wextra -pedantic -Werror -fsyntax-only)
# shellcheck disable=SC2207  # pkg-config's flags are meant to split
# wx's own headers are system headers here: the warnings checked are ours.
wx_cflags=($(pkg-config --cflags-only-other kestrelon-gui)
           $(pkg-config --cflags-only-I kestrelon-gui | tr ' ' '\n' | grep -i 'wx' | sed -e 's/^-I/-isystem/'))
# A translation unit of one line that includes HEADER, compiled as LANGUAGE (c or c++)
# by the compiler FAMILY (gcc or clang).
compile_alone() {
  local header=$1 language=$2 family=$3; shift 3
  printf '#include "%s"\n' "$(basename "$header")" |
    "${compilers[$family:$language]}" "${standards[$language]}" "$@" -x "$language" -
}
# What that translation unit reads, one file a line.
headers_read() {
  compile_alone "$1" "$2" gcc "${@:3}" -M -MT x | sed -e 's/^x://' -e 's/\\$//' | tr ' ' '\n' | grep -v '^$'
}
declare -A compilers=([gcc:c]=cc [gcc:c++]=c++ [clang:c]=clang-14 [clang:c++]=clang++-14)
declare -A standards=([c]=-std=c99 [c++]=-std=c++17)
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
    clean=1
    for family in gcc clang; do
      alone=$((alone + 1))
      if ! compile_alone "$header" "$language" "$family" "${warnings[@]}" "${flags[@]}"; then
        echo "check-installed: $name does not compile alone as ${standards[$language]#-std=} with $family"
        failed=$((failed + 1))
        clean=0
      fi
    done
    [ "$clean" = 1 ] || continue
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

# And all of them together, in one translation unit, with either compiler.
for header in "$include"/*.h; do echo "#include \"$(basename "$header")\""; done >"$work/headers.cpp"
together=1
for compiler in c++ clang++-14; do
  # shellcheck disable=SC2046
  if ! "$compiler" -std=c++17 -fsyntax-only "$work/headers.cpp" $(pkg-config --cflags kestrelon-gui); then
    echo "check-installed: the installed headers do not compile together with $compiler"
    together=0
    status=1
  fi
done
[ "$together" = 0 ] || echo "check-installed: all $(ls "$include"/*.h | wc -l) installed headers compile together, with GCC and clang"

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
# its own definitions (a user's `int SHOW_ERROR_MESSAGES;` or `void AttributeListFree(void*)`
# must not clash with ours):
# - a C-linkage (unmangled) symbol, function or variable, must be declared in an
#   installed header: the public C API; DW.ref.* are the compiler's own (hidden, in
#   COMDAT groups, one for each personality routine or caught type);
# - a C++ function or variable defined here (a strong symbol: T, B, D, R, G, S, C) must
#   lie in the project's namespace Kestrel, where the public C++ API is and where no
#   program of its own defines anything. What the compiler makes for a class or a
#   function (vtable, VTT, typeinfo and its name, construction vtable, guard variable,
#   thread-local wrapper and initialiser, thunk) counts as its class's or function's;
#   weak symbols (W, V, u) come from inline functions and templates, ours and the
#   libraries' (std, wxWidgets, OpenCV), and merge with the same of other files.
# Everything else a library keeps to itself: internal linkage, or the namespace.
# The names the installed headers declare: their code's words, comments left out.
# shellcheck disable=SC2046
declared=$(c++ -std=c++17 -E -I"$include" "$work/headers.cpp" $(pkg-config --cflags kestrelon-gui) |
  awk -v folder="$include/" '/^# [0-9]+ "/ { mine = index(substr($3, 2), folder) == 1; next } mine' |
  grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
nm -A -g -P --defined-only "$stage"/lib/*.a 2>/dev/null | awk '{ print $1, $2, $3 }' >"$work/symbols"
# Unmangled names the headers do not declare, then strong C++ symbols outside Kestrel:
# the mangled name without the special name's prefix (the Itanium ABI's: _ZTV <type>,
# _ZTh <offset> _ <function>, ...) must open with Kestrel's nested name, N7Kestrel
# (after the qualifiers of a member function: K const, V volatile, r restrict, R or O
# the reference qualifier).
offending=$(awk '$2 !~ /^_Z/ && $2 !~ /^DW\.ref\./' "$work/symbols" |
  awk 'NR == FNR { declared[$1] = 1; next } !($2 in declared)' <(echo "$declared") -)
strong=$(awk '$2 ~ /^_Z/ && $3 ~ /^[TBDRGSC]$/' "$work/symbols")
outside=$(echo "$strong" | awk '{
    name = $2
    offset = "(hn?[0-9]+_|vn?[0-9]+_n?[0-9]+_)"
    while (sub("^_ZT" offset, "_Z", name) || sub("^_ZTc" offset offset, "_Z", name) ||
           sub(/^_Z(T[VTISCHW]|GV|GR|GTt)/, "_Z", name)) {}
    if (name !~ /^_ZN[rVK]*[RO]?7Kestrel/) print
  }')
outside=$(paste -d ' ' <(echo "$outside") <(echo "$outside" | awk '{ print $2 }' | c++filt) |
  awk 'NF > 3 { print $1, $3, substr($0, index($0, $4)) }')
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
