# Third-party libraries, found once for every target of the build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET
  gstreamer-1.0 gstreamer-base-1.0 gstreamer-video-1.0 gstreamer-app-1.0 gstreamer-audio-1.0)
# The repair program (repair/) reads and writes AVIs with FFmpeg's libraries.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
# The desktop layer picks fonts that cover a text through fontconfig.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)

# FLTK 1.3 with its GL and GLUT emulation.
find_path(FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
find_library(FLTK_LIB fltk REQUIRED)
find_library(FLTK_GL_LIB fltk_gl REQUIRED)
find_library(FLTK_IMAGES_LIB fltk_images REQUIRED)
add_library(orv_fltk INTERFACE)
target_include_directories(orv_fltk SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
target_link_libraries(orv_fltk INTERFACE ${FLTK_GL_LIB} ${FLTK_IMAGES_LIB} ${FLTK_LIB}
  OpenGL::GL X11::X11 Threads::Threads)

# Debian's split OpenCV packages ship neither a pkg-config file nor a CMake config.
# The program uses core and imgproc; its image file module pulls in some 140 libraries at
# start, so only the tests and tools that read or write image files link it (orv_opencv_files).
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc imgcodecs)
  find_library(OPENCV_${module}_LIB opencv_${module} REQUIRED)
endforeach()
add_library(orv_opencv INTERFACE)
target_include_directories(orv_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(orv_opencv INTERFACE ${OPENCV_core_LIB} ${OPENCV_imgproc_LIB})
add_library(orv_opencv_files INTERFACE)
target_link_libraries(orv_opencv_files INTERFACE orv_opencv ${OPENCV_imgcodecs_LIB})

# Snapshots are written with libjpeg-turbo, the library OpenCV writes JPEG files with here.
find_package(JPEG REQUIRED)
