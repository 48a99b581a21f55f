# cmake -DSOURCE=<folder> -DDESTINATION=<folder> -P CopyFolder.cmake
# Copies the contents of SOURCE into DESTINATION: files keep their times and
# permissions, and a file already there with the same time is left alone.
file(COPY ${SOURCE}/ DESTINATION ${DESTINATION})
