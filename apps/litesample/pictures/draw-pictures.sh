#!/usr/bin/env bash
# Draws the wizard's pictures with ImageMagick and writes them as XPM arrays that the
# program compiles in: the welcome picture, the four explanation examples (a camera
# picture and the same picture after processing, for the hand and for the object) and
# the 32 x 32 frame icon. Run it again after changing a drawing; the sizes are the ones
# the pages lay out.
set -euo pipefail
cd "$(dirname "$0")"

skin='#e8b48f'
skinShade='#c98e6a'
wall='#d9d2c3'
floor='#8c7a62'
shelf='#6b4f35'

# A hand pointing up, its palm centred at (x, y), drawn with the given fill.
hand() {
  local x=$1 y=$2 fill=$3 shade=$4
  echo "fill $fill stroke $shade stroke-width 2
    roundrectangle $((x-20)),$((y+10)) $((x+20)),$((y+200)) 10,10
    ellipse $x,$y 30,36 0,360
    roundrectangle $((x-28)),$((y-78)) $((x-15)),$((y-10)) 6,6
    roundrectangle $((x-12)),$((y-92)) $((x+1)),$((y-14)) 6,6
    roundrectangle $((x+4)),$((y-88)) $((x+17)),$((y-14)) 6,6
    roundrectangle $((x+20)),$((y-70)) $((x+32)),$((y-10)) 6,6
    push graphic-context translate $((x-26)),$((y+6)) rotate -50
      roundrectangle -7,-46 7,0 6,6
    pop graphic-context"
}

# The object the user holds: a cardboard box with a printed label.
box() {
  local x=$1 y=$2
  echo "fill #b5793d stroke #6e4520 stroke-width 2
    rectangle $((x-34)),$((y-40)) $((x+34)),$((y+40))
    fill #d89c5c polygon $((x-34)),$((y-40)) $((x-20)),$((y-54)) $((x+48)),$((y-54)) $((x+34)),$((y-40))
    fill #8f5a2a polygon $((x+34)),$((y-40)) $((x+48)),$((y-54)) $((x+48)),$((y+26)) $((x+34)),$((y+40))
    fill #f4f0e6 stroke none rectangle $((x-24)),$((y-18)) $((x+24)),$((y+18))
    fill #2a5d9f rectangle $((x-18)),$((y-10)) $((x+18)),$((y-4))
    fill #c0392b ellipse $x,$((y+8)) 7,7 0,360"
}

# The static background the camera looks at: a wall with a shelf, a picture frame and a plant.
background() {
  local w=$1 h=$2
  echo "fill $wall stroke none rectangle 0,0 $w,$h
    fill $floor rectangle 0,$((h*3/4)) $w,$h
    fill $shelf rectangle $((w/10)),$((h/3)) $((w*9/10)),$((h/3+8))
    fill #4d7ea8 stroke #2f3e4e stroke-width 3 rectangle $((w*6/10)),$((h/10)) $((w*85/100)),$((h*27/100))
    fill #f2d16b stroke none ellipse $((w*72/100)),$((h*18/100)) 9,9 0,360
    fill #7a4b2a rectangle $((w*14/100)),$((h/3-22)) $((w*24/100)),$((h/3))
    fill #3d8b45 ellipse $((w*19/100)),$((h/3-34)) 16,14 0,360
    fill #a33 rectangle $((w*30/100)),$((h/3-18)) $((w*34/100)),$((h/3))
    fill #35a rectangle $((w*34/100)),$((h/3-22)) $((w*38/100)),$((h/3))
    fill #ca3 rectangle $((w*38/100)),$((h/3-15)) $((w*42/100)),$((h/3))"
}

# Writes a drawing as an XPM array named `name` with const data, as the program expects.
to_xpm() {
  local png=$1 name=$2
  convert "$png" -alpha off +dither -colors 48 -depth 8 "xpm:$name.tmp"
  sed -e "s/^static \(const \)\?char \*[A-Za-z0-9_]*\[\] = {/static const char* const ${name}_xpm[] = {/" "$name.tmp" > "$name.xpm"
  rm -f "$name.tmp"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Welcome: a camera on its stand looking at a box held in a hand, with its view cone.
convert -size 180x201 xc:'#eef6fb' \
  -draw "fill #cfe3f0 stroke none polygon 58,62 170,20 170,190" \
  -draw "fill #404a55 stroke #1e242b stroke-width 2 roundrectangle 12,46 70,84 8,8
         fill #1e242b ellipse 64,65 13,13 0,360 fill #6fa8dc ellipse 64,65 8,8 0,360
         fill #ffffff ellipse 61,62 2,2 0,360
         fill #404a55 rectangle 36,84 46,150 rectangle 18,150 64,158" \
  -draw "$(hand 132 150 "$skin" "$skinShade")" \
  -draw "$(box 130 96)" \
  "$tmp/welcome.png"
to_xpm "$tmp/welcome.png" WelcomePicture

# Hand learning: the camera's picture, then only the hand left after background removal.
convert -size 253x204 xc:none -draw "$(background 253 204)" \
  -draw "$(hand 130 118 "$skin" "$skinShade")" "$tmp/hand-camera.png"
to_xpm "$tmp/hand-camera.png" HandCameraPicture
convert -size 257x199 xc:black -draw "$(hand 130 116 "$skin" "$skin")" "$tmp/hand-processed.png"
to_xpm "$tmp/hand-processed.png" HandProcessedPicture

# Object learning: the hand holds the box; after processing only the box is left.
convert -size 254x205 xc:none -draw "$(background 254 205)" \
  -draw "$(hand 128 140 "$skin" "$skinShade")" -draw "$(box 124 90)" "$tmp/object-camera.png"
to_xpm "$tmp/object-camera.png" ObjectCameraPicture
convert -size 236x198 xc:black -draw "$(box 114 96)" "$tmp/object-processed.png"
to_xpm "$tmp/object-processed.png" ObjectProcessedPicture

# The frame icon: a camera lens with a recognition frame around it.
convert -size 32x32 xc:'#2f6f9f' \
  -draw "fill none stroke #ffffff stroke-width 2
         polyline 3,10 3,3 10,3 polyline 22,3 29,3 29,10
         polyline 29,22 29,29 22,29 polyline 10,29 3,29 3,22" \
  -draw "fill #1e242b stroke #d0d8e0 stroke-width 1 ellipse 16,16 9,9 0,360
         fill #6fa8dc stroke none ellipse 16,16 5,5 0,360 fill #ffffff ellipse 14,14 1.5,1.5 0,360" \
  "$tmp/icon.png"
to_xpm "$tmp/icon.png" WizardIcon
