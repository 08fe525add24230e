# The Debian package: cpack -G DEB in a build folder makes
# orvex-downloader-pro_<version>_<architecture>.deb of everything installed
# (the program, its desktop entry, AppStream file and icons; tests, tools and
# benchmarks install nothing).
set(ORVEX_PACKAGE_MAINTAINER "Orvex Downloader Pro developers <maintainers@orvex.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex-downloader-pro)
set(CPACK_PACKAGE_VENDOR Orvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Downloader of online video and audio (Arabic and English)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Orvex Downloader Pro is a bilingual (Arabic and English) desktop program\n"
  "for downloading online video and audio: paste an address, pick a quality\n"
  "and follow the download with live progress. Playlists, batch and scheduled\n"
  "downloads, subtitles, thumbnails, a file converter and a file organizer\n"
  "are included. The media work is done by yt-dlp and FFmpeg.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links come from dpkg-shlibdeps; the rest is
# what it starts or loads at run time: the downloader and FFmpeg (with ffplay),
# the speech engine, Qt's platform, SVG and image format plugins and Qt's own
# translations, and xdg-open for opening files and folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "yt-dlp, ffmpeg, espeak-ng, qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mpv | vlc")
# gzip: a little larger than xz, and many times quicker to make.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

include(CPack)
