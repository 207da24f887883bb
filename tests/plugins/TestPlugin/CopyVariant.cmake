# Copies the built VhTestPlugin bundle to ${TARGET_BUNDLE}, its library renamed to ${NAME}.so: a VST3
# bundle's folder and library must share the name.
file(REMOVE_RECURSE "${TARGET_BUNDLE}")
file(COPY "${SOURCE_BUNDLE}/" DESTINATION "${TARGET_BUNDLE}")
file(RENAME "${TARGET_BUNDLE}/Contents/x86_64-linux/VhTestPlugin.so" "${TARGET_BUNDLE}/Contents/x86_64-linux/${NAME}.so")
