create function SumInWordsEng (@Currency int, @Value money)
returns varchar(1000)
as
begin
  declare @Minus varchar(10), @Words varchar(1000), @GroupWords varchar(200)
  declare @N bigint, @Rest bigint, @R int, @C smallint, @K int
  declare @Group int, @G int, @d1 int, @d2 int, @d3 int

  if @Value is null
    return null

  /* the whole part and the cents of the absolute amount; a negative amount is read with "Minus " in front */
  set @Minus = ''
  if @Value < 0
  begin
    set @Minus = 'Minus '
    set @Value = -@Value
  end
  set @N = floor(@Value)
  set @R = @N % 100
  if @R > 19
    set @R = @N % 10
  set @C = floor((@Value - @N) * 100)
  set @K = @C
  if @C > 19
    set @K = @C % 10

  if @N = 0
    set @Words = ' zero'
  else
  begin
    set @Words = ''
    set @Rest = @N
    set @G = 1
    while @Rest > 0
    begin
      set @Group = @Rest % 1000
      set @Rest = @Rest / 1000
      if @Group > 0
      begin
        set @d3 = @Group / 100
        set @d2 = (@Group / 10) % 10
        set @d1 = @Group % 10
        if @d2 = 1
        begin
          set @d1 = 10 + @d1
          set @d2 = 0
        end
        set @GroupWords =
          case @d3
            when 1 then ' hundred' when 2 then ' two hundred' when 3 then ' three hundred'
            when 4 then ' four hundred' when 5 then ' five hundred' when 6 then ' six hundred'
            when 7 then ' seven hundred' when 8 then ' eight hundred' when 9 then ' nine hundred'
            else '' end +
          case @d2
            when 2 then ' twenty' when 3 then ' thirty' when 4 then ' forty'
            when 5 then ' fifty' when 6 then ' sixty' when 7 then ' seventy'
            when 8 then ' eighty' when 9 then ' ninety'
            else '' end +
          case @d1
            when 1 then ' one' when 2 then ' two' when 3 then ' three' when 4 then ' four'
            when 5 then ' five' when 6 then ' six' when 7 then ' seven' when 8 then ' eight'
            when 9 then ' nine' when 10 then ' ten' when 11 then ' eleven'
            when 12 then ' twelve' when 13 then ' thirteen' when 14 then ' fourteen'
            when 15 then ' fifteen' when 16 then ' sixteen' when 17 then ' seventeen'
            when 18 then ' eighteen' when 19 then ' nineteen'
            else '' end +
          case @G
            when 2 then ' thousand' when 3 then ' million' when 4 then ' billion' when 5 then ' trillion'
            else '' end
        set @Words = @GroupWords + @Words
      end
      set @G = @G + 1
    end
  end

  set @Words = @Minus + upper(substring(@Words, 2, 1)) + substring(@Words, 3, 1000)

  if @Currency = 1
    set @Words = @Words + ' rouble' + case when @R = 1 then '' else 's' end +
      ' ' + right('0' + convert(varchar(2), @C), 2) + ' copeck' + case when @K = 1 then '' else 's' end
  else if @Currency = 2
    set @Words = @Words + ' dollar' + case when @R = 1 then '' else 's' end +
      ' ' + right('0' + convert(varchar(2), @C), 2) + ' cent' + case when @K = 1 then ' of USA' else 's of USA' end
  else if @Currency = 3
    set @Words = @Words + ' euro ' + right('0' + convert(varchar(2), @C), 2) + ' cent' +
      case when @K = 1 then '' else 's' end

  return @Words
end
