#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Synthesises the sound clips into page/assets/sounds/ with ffmpeg alone: three start
# chimes (M4A, AAC-LC, 44.1 kHz stereo, 97,101 samples each), the end chime (MP3,
# 48 kHz joint stereo, VBR with a Xing header, 119 audio frames) and the other built-ins
# a cue may use instead (small mono MP3s, 44.1 kHz). The clips are committed,
# so a build needs none of this; run it again only after changing a sound.
set -euo pipefail
cd "$(dirname "$0")/.."
out=page/assets/sounds
mkdir -p "$out"

# One struck note: a sine with two softer overtones, a 2.5 ms attack (no click) and an
# exponential decay. Arguments: onset (s), frequency (Hz), gain, decay (1/s).
note() {
  local t0=$1 f=$2 g=$3 k=$4
  local env="gte(t,$t0)*min(1,(t-$t0)*400)*exp(-$k*(t-$t0))"
  echo "$g*$env*(sin(2*PI*$f*(t-$t0))+0.30*exp(-$k*(t-$t0))*sin(4*PI*$f*(t-$t0))+0.08*exp(-2*$k*(t-$t0))*sin(6*PI*$f*(t-$t0)))"
}

# A chord of notes spread across the stereo field. Each argument is "onset freq gain decay pan"
# with pan from -1 (left) to 1 (right); prints "left|right" for aevalsrc.
chime() {
  local left=0 right=0 spec t0 f g k pan
  for spec in "$@"; do
    read -r t0 f g k pan <<<"$spec"
    local n
    n=$(note "$t0" "$f" "$g" "$k")
    left="$left+(1-($pan))/2*$n"
    right="$right+(1+($pan))/2*$n"
  done
  echo "$left|$right"
}

# Renders a chime to a float WAV of an exact sample count, fading out over the last 0.25 s
# and with its peak set to -5 dBFS: equally loud clips, with headroom for the AAC overshoot.
render() {
  local exprs=$1 rate=$2 samples=$3 dest=$4
  local seconds fade_start peak
  seconds=$(awk -v n="$samples" -v r="$rate" 'BEGIN { printf "%.6f", n / r }')
  fade_start=$(awk -v s="$seconds" 'BEGIN { printf "%.6f", s - 0.25 }')
  ffmpeg -v error -y -f lavfi -i "aevalsrc='$exprs':s=$rate:d=$seconds" \
    -af "atrim=end_sample=$samples,afade=t=out:st=$fade_start:d=0.25" \
    -c:a pcm_f32le "$dest.raw.wav"
  peak=$(ffmpeg -hide_banner -i "$dest.raw.wav" -af volumedetect -f null - 2>&1 |
    sed -n 's/.*max_volume: \(-\?[0-9.]*\) dB.*/\1/p')
  ffmpeg -v error -y -i "$dest.raw.wav" -af "volume=$(awk -v p="$peak" 'BEGIN { print -5 - p }')dB" \
    -c:a pcm_f32le "$dest"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

start_samples=97101

# Focus: a bright rising C major arpeggio that lands on the octave.
render "$(chime '0.00 523.25 0.22 2.6 -0.4' '0.14 659.25 0.20 2.6 0.0' \
  '0.28 783.99 0.20 2.4 0.4' '0.42 1046.50 0.20 2.0 0.0')" 44100 $start_samples "$tmp/start.wav"
# Short break: a soft two-note "ding-dong", falling a major third.
render "$(chime '0.00 783.99 0.30 2.2 -0.3' '0.40 622.25 0.30 1.9 0.3')" \
  44100 $start_samples "$tmp/short_break_start.wav"
# Long break: a slow, warm falling run over a low fifth.
render "$(chime '0.00 880.00 0.18 2.4 0.4' '0.22 739.99 0.18 2.4 0.1' \
  '0.44 587.33 0.18 2.2 -0.2' '0.66 440.00 0.22 1.8 -0.4' '0.66 659.25 0.10 1.8 0.4')" \
  44100 $start_samples "$tmp/long_break_start.wav"

for clip in start short_break_start long_break_start; do
  # The ipod muxer writes the "M4A " major brand; a movie timescale of the sample rate lets
  # the edit list trim the encoder's lead-in and tail to the exact length; bitexact keeps
  # the output reproducible.
  ffmpeg -v error -y -i "$tmp/$clip.wav" -c:a aac -profile:a aac_low -b:a 96k \
    -ar 44100 -ac 2 -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -movflags +faststart -movie_timescale 44100 -f ipod "$out/$clip.m4a"
done

# End: three bell strikes falling through a C major triad, left to ring. LAME adds its
# own lead-in and padding; this length yields exactly 119 audio frames.
end_samples=135000
render "$(chime '0.00 1567.98 0.16 2.4 0.3' '0.00 783.99 0.08 2.0 0.3' \
  '0.32 1318.51 0.16 2.2 -0.3' '0.32 659.25 0.08 1.8 -0.3' \
  '0.64 1046.50 0.18 1.7 0.0' '0.64 523.25 0.10 1.5 0.0')" 48000 $end_samples "$tmp/end.wav"
ffmpeg -v error -y -i "$tmp/end.wav" -c:a libmp3lame -q:a 5 -joint_stereo 1 -ar 48000 -ac 2 \
  -map_metadata -1 -id3v2_version 0 -write_id3v1 0 -write_xing 1 \
  -fflags +bitexact -flags:a +bitexact "$out/end.mp3"

# The other built-ins, each peaking at -5 dBFS like the four above, so a choice changes
# the sound and not its level. Arguments: name, seconds, expression of t.
builtin() {
  local name=$1 seconds=$2 expr=$3
  local samples
  samples=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 44100 }')
  # Kept well under full scale before the level is set: the level is measured in 16 bits.
  render "0.25*($expr)" 44100 "$samples" "$tmp/$name.wav"
  ffmpeg -v error -y -i "$tmp/$name.wav" -c:a libmp3lame -q:a 6 -ar 44100 -ac 1 \
    -map_metadata -1 -id3v2_version 0 -write_id3v1 0 -write_xing 1 \
    -fflags +bitexact -flags:a +bitexact "$out/$name.mp3"
}

# Bell: one strike with the inharmonic partials of a small bell, left to ring.
partial() { echo "$2*exp(-$3*t)*sin(2*PI*$1*t)"; }
builtin bell 1.8 "min(1,t*400)*($(partial 880 1.0 2.2)+$(partial 1760 0.5 3.0)+$(partial 2429 0.35 4.0)+$(partial 4752 0.15 6.0))"
# Soft chime: two quiet sines a fifth apart that swell in over 60 ms and fade slowly.
builtin soft_chime 1.6 "min(1,t/0.06)*exp(-2.2*t)*(sin(2*PI*660*t)+0.6*sin(2*PI*990*t))"
# Digital beep: two short 1 kHz beeps with the odd harmonics of a square wave.
beep="(sin(2*PI*1000*t)+0.33*sin(2*PI*3000*t)+0.2*sin(2*PI*5000*t))"
builtin digital_beep 0.5 "(between(t,0,0.12)+between(t,0.2,0.32))*$beep"
# Wood block: a short knock, a low and a high mode that die within a tenth of a second.
builtin wood_block 0.4 "min(1,t*2000)*($(partial 780 1.0 38)+$(partial 1960 0.5 60))"
