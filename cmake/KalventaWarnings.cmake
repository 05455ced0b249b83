add_compile_options(-Wall -Wextra -Wpedantic)
if(KALVENTA_WERROR)
    add_compile_options(-Werror)
endif()

# The computation relies on exact extended-precision evaluation: never let the
# compiler fuse or reorder floating-point operations.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(KALVENTA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
