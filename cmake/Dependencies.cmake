# Outside packages; every one comes from scripts/install-deps.sh.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Xml Network Script)
# lrelease and lupdate for the translation catalogues (app/resources).
find_package(Qt5 5.15 REQUIRED COMPONENTS LinguistTools)
find_package(Qt5 5.15 REQUIRED COMPONENTS Concurrent)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc calib3d flann features2d)
find_package(OpenMP REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# The iCCP profile of PNG files, which FreeImage does not hand back.
find_package(PNG REQUIRED)
# What libtiff says while FreeImage reads a TIFF file (its own handlers).
find_package(TIFF REQUIRED)
# JPEG pixels decoded by libjpeg itself, the libjpeg-turbo that FreeImage
# uses; camera raw previews read by LibRaw itself, the one FreeImage uses.
find_package(JPEG REQUIRED)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw)
# Update patches: bzip2 and LZO1X payloads, Ed25519 signatures.
find_package(BZip2 REQUIRED)
pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
find_package(OpenSSL 3 REQUIRED)
find_package(OpenEXR 3 REQUIRED CONFIG)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY NAMES freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})

# Photo sharing: the login web view, the upload client and the service's JSON
# replies.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebKitWidgets)
find_package(CURL 7.88 REQUIRED)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)

set(CMAKE_AUTOMOC OFF)
