# The pure ICMP packet code and the helper's frames: no Qt, so that the
# platform library, the ICMP helper and the fuzz targets link the same copy.
set(PS_ICMP_DIR ${PROJECT_SOURCE_DIR}/src/platform/linux)
set(PS_ICMP_SOURCES
  ${PS_ICMP_DIR}/IcmpParse.cpp ${PS_ICMP_DIR}/IcmpParse.h
  ${PS_ICMP_DIR}/RawIcmp.cpp ${PS_ICMP_DIR}/RawIcmp.h
  ${PS_ICMP_DIR}/SocketAddress.cpp ${PS_ICMP_DIR}/SocketAddress.h
  ${PS_ICMP_DIR}/HelperProtocol.cpp ${PS_ICMP_DIR}/HelperProtocol.h
  ${PS_ICMP_DIR}/SpinWait.h)
add_library(packetscopia_icmp STATIC ${PS_ICMP_SOURCES})
target_include_directories(packetscopia_icmp PUBLIC ${PROJECT_SOURCE_DIR}/src)
set_target_properties(packetscopia_icmp PROPERTIES AUTOMOC OFF)
