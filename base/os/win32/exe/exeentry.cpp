// Process entry: placeholder until the run loop lands.
int main()
{
    return 0;
}
