# The release is written in one place, the first entry of debian/changelog:
#   speckwork (0.1) unstable; urgency=medium
#   ...
#    -- Name <address>  Mon, 14 Dec 2026 12:00:00 +0000
# Its version becomes SPECKWORK_RELEASE_VERSION (the project's version: both
# programs' --version and the manual pages) and its day SPECKWORK_RELEASE_DATE
# (YYYY-MM-DD, the AppStream metainfo's release). The day comes from the
# changelog and never from the clock, so builds at different times agree.
set(_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS ${_changelog} _lines)
set(_version "")
set(_date "")
foreach(_line IN LISTS _lines)
  if(_version STREQUAL "" AND _line MATCHES "^speckwork \\(([^)]+)\\) ")
    set(_version ${CMAKE_MATCH_1})
  elseif(NOT _version STREQUAL "" AND _line MATCHES
         "^ -- .*  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_day ${CMAKE_MATCH_1})
    set(_year ${CMAKE_MATCH_3})
    list(FIND _months ${CMAKE_MATCH_2} _month)
    if(_month GREATER_EQUAL 0)
      math(EXPR _month "${_month} + 1")
      if(_month LESS 10)
        set(_month 0${_month})
      endif()
      if(_day LESS 10)
        string(REGEX REPLACE "^0*" "0" _day ${_day})
      endif()
      set(_date ${_year}-${_month}-${_day})
    endif()
    break()
  endif()
endforeach()
if(NOT _version MATCHES "^[0-9]+(\\.[0-9]+)+$" OR _date STREQUAL "")
  message(FATAL_ERROR "debian/changelog: the first entry needs a version of numbers and dots "
                      "(found '${_version}') and a trailer line with its date (found '${_date}')")
endif()
set(SPECKWORK_RELEASE_VERSION ${_version})
set(SPECKWORK_RELEASE_DATE ${_date})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
foreach(_name _changelog _months _lines _line _version _date _day _month _year)
  unset(${_name})
endforeach()
