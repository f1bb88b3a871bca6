# The Debian package that `cpack -G DEB` builds from the install rules.
set(VELK_MAINTAINER "velk developers <velk@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VENDOR "velk developers")
set(CPACK_PACKAGE_CONTACT "${VELK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time when an address list is read, so no linked library
# names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgmime-3.0-0 (>= 3.2)")
# Certificates to verify TLS servers with; a mailer for mail replies.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-mta | mail-transport-agent")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode reader for Usenet news")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "velk reads network news from one NNTP server. It loads the subject lines
of every subscribed group in the background while you read the first
ones, and keeps your subscriptions and read articles in one small text
file. It posts articles and follow-ups, answers authors by mail, cancels
your own articles and saves articles to files. It logs in to servers that
need it and speaks TLS, from the first byte or through STARTTLS.")
# Debian wants the manual page and the changelog compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_docs.cmake)

include(CPack)
