# Sources of this command group; add more here.
# The Bluetooth transport: adapter over a socket-style stack (here the
# simulated in-process one), link devices, the data protocol and its
# configuration, and a loopback peer that stands in for a remote device.
target_sources(br_service PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothcommands.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothcommands.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothadapter.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothadapter.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothiodevice.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothiodevice.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothstack.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothstack.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothsimstack.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothsimstack.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothsdp.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothsdp.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothprotocol.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothprotocol.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothdatasender.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothdatasender.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothconfig.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothconfig.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothnetworkmanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothnetworkmanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothloopbackpeer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bluetoothloopbackpeer.h
  ${CMAKE_CURRENT_SOURCE_DIR}/bluetooth.qrc
)
target_link_libraries(br_service PUBLIC Qt5::Concurrent br_settings)
