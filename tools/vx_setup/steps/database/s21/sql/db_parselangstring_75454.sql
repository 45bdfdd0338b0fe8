create function dbo.ParseLangString(@Value varchar(4000), @LangCode varchar(10))
returns varchar(4000) as
begin
  declare @Marker varchar(12), @Start int, @End int
  if IsNull(@LangCode, '') = ''
    set @LangCode = 'rus'
  set @Marker = '#' + @LangCode + '#'
  set @Start = charindex(@Marker, @Value)
  if IsNull(@Start, 0) = 0
    return @Value
  set @Start = @Start + DATALENGTH(@Marker)
  set @End = charindex('#', @Value, @Start)
  if @End = 0
    set @End = DATALENGTH(@Value) + 1
  return substring(@Value, @Start, @End - @Start)
end
