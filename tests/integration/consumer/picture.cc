// Draws the first event of a file into a PNG through the analysis library, linked against the installed
// package only.
#include <EventPicture.h>

#include <iostream>

int main(int argc, char** argv)
{
   if (argc != 3) {
      std::cerr << "usage: consumer_picture FILE PICTURE.png" << std::endl;
      return 2;
   }
   return md::WriteEventPictures(argv[1], {1}, argv[2]);
}
