# The pages of the route table, one small static library per feature folder. Paths are
# relative to app/, which includes this file.

# zuvaro_page_library(<target> <sources...>): a feature's pages over the shared widgets and texts.
function(zuvaro_page_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC zuvaro_shared_widgets zuvaro_i18n zuvaro_framework Qt6::Widgets)
endfunction()

add_subdirectory(features/chat/pages)
add_subdirectory(features/channel/pages)
add_subdirectory(features/chat_list/pages)
add_subdirectory(features/search/pages)
add_subdirectory(features/qr/pages)
add_subdirectory(features/home/pages)
add_subdirectory(features/contacts/pages)
add_subdirectory(features/portal/pages)
add_subdirectory(features/profile/common)
add_subdirectory(features/profile/pages)
add_subdirectory(features/group/pages)
add_subdirectory(features/discover/pages)
add_subdirectory(features/moments/pages)
add_subdirectory(features/wallet/pages)
add_subdirectory(features/vip/pages)
add_subdirectory(features/settings/pages)
