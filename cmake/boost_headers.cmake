# boost::shared_ptr is header-only. A cross build must not see the host's whole
# include folder (its C library headers would shadow MinGW's), so it gets a
# folder that holds nothing but a link to the Boost headers.
find_path(SAVECONV_BOOST_ROOT boost/shared_ptr.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT SAVECONV_BOOST_ROOT)
  message(FATAL_ERROR "Boost headers (boost/shared_ptr.hpp) not found")
endif()
add_library(boost_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(boost_only ${CMAKE_BINARY_DIR}/boost-only)
  file(MAKE_DIRECTORY ${boost_only})
  file(CREATE_LINK ${SAVECONV_BOOST_ROOT}/boost ${boost_only}/boost SYMBOLIC)
  target_include_directories(boost_headers SYSTEM INTERFACE ${boost_only})
else()
  target_include_directories(boost_headers SYSTEM INTERFACE ${SAVECONV_BOOST_ROOT})
endif()
