#!/usr/bin/env bash
# make_samples.sh DIR: the sample documents the IPP conformance tests of cups-ipp-utils
# print (Debian ships the tests without them), drawn by Ghostscript into DIR:
#   color.jpg gray.jpg document-a4.pdf document-letter.pdf (and .ps), and
#   pwg-raster-samples-RESdpi/TYPE/NAME-TYPE-RESdpi.pwg for 150 and 300 dpi, sgray-8 and srgb-8.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
gs=(gs -q -dQUIET -dBATCH -dNOPAUSE -dSAFER)

# A page with colour, grey and text; PAGES pages of it.
page_ps() {
    local pages=$1
    cat <<PS
%!PS
/Helvetica findfont 18 scalefont setfont
1 1 $pages {
  /n exch def
  0 0 1 setrgbcolor 36 36 moveto 180 0 rlineto 0 90 rlineto -180 0 rlineto closepath fill
  1 0 0 setrgbcolor 150 200 60 0 360 arc fill
  0 0.6 0 setrgbcolor 230 150 moveto 60 120 rlineto 60 -120 rlineto closepath fill
  0.5 setgray 36 260 moveto 252 0 rlineto 0 20 rlineto -252 0 rlineto closepath fill
  0 setgray 36 300 moveto (Quendra test page ) show n 3 string cvs show
  showpage
} for
PS
}
page_ps 1 >onepage.ps
page_ps 2 >document.ps

size_args() {   # a4 | letter | 4x6
    case $1 in
        a4) echo "-sPAPERSIZE=a4 -dFIXEDMEDIA" ;;
        letter) echo "-sPAPERSIZE=letter -dFIXEDMEDIA" ;;
        4x6) echo "-dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA" ;;
    esac
}

# The pictures.
"${gs[@]}" -sDEVICE=jpeg -r100 $(size_args 4x6) -sOutputFile=color.jpg onepage.ps 2>/dev/null
"${gs[@]}" -sDEVICE=jpeggray -r100 $(size_args 4x6) -sOutputFile=gray.jpg onepage.ps 2>/dev/null
for paper in a4 letter; do
    "${gs[@]}" -sDEVICE=pdfwrite $(size_args $paper) -sOutputFile=document-$paper.pdf document.ps 2>/dev/null
    "${gs[@]}" -sDEVICE=ps2write $(size_args $paper) -sOutputFile=document-$paper.ps document.ps 2>/dev/null
done

# PWG raster: cupsColorSpace 18 is sGray, 19 sRGB.
for res in 150 300; do
    for type in sgray-8 srgb-8; do
        out=pwg-raster-samples-${res}dpi/$type
        mkdir -p "$out"
        cs=19
        [ $type = sgray-8 ] && cs=18
        raster=(-sDEVICE=pwgraster -r$res -dcupsColorSpace=$cs -dcupsBitsPerColor=8)
        for name in color.jpg-4x6 gray.jpg-4x6; do
            "${gs[@]}" "${raster[@]}" $(size_args 4x6) -sOutputFile=$out/$name-$type-${res}dpi.pwg onepage.ps 2>/dev/null
        done
        for paper in a4 letter; do
            "${gs[@]}" "${raster[@]}" $(size_args $paper) -sOutputFile=$out/document-$paper-$type-${res}dpi.pwg document.ps 2>/dev/null
            "${gs[@]}" "${raster[@]}" $(size_args $paper) -sOutputFile=$out/onepage-$paper-$type-${res}dpi.pwg onepage.ps 2>/dev/null
        done
    done
done
