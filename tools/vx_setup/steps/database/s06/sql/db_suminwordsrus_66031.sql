create function SumInWordsRus (@Currency int, @Value money)
returns varchar(1000)
as
begin
  declare @Minus varchar(10), @Words varchar(1000), @GroupWords varchar(200)
  declare @N bigint, @Rest bigint, @R int, @C smallint, @K int
  declare @Group int, @G int, @d1 int, @d2 int, @d3 int

  if @Value is null
    return null

  /* the whole part and the cents of the absolute amount; a negative amount is read with "Минус " in front */
  set @Minus = ''
  if @Value < 0
  begin
    set @Minus = 'Минус '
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
    set @Words = ' ноль'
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
            when 1 then ' сто' when 2 then ' двести' when 3 then ' триста'
            when 4 then ' четыреста' when 5 then ' пятьсот' when 6 then ' шестьсот'
            when 7 then ' семьсот' when 8 then ' восемьсот' when 9 then ' девятьсот'
            else '' end +
          case @d2
            when 2 then ' двадцать' when 3 then ' тридцать' when 4 then ' сорок'
            when 5 then ' пятьдесят' when 6 then ' шестьдесят' when 7 then ' семьдесят'
            when 8 then ' восемьдесят' when 9 then ' девяносто'
            else '' end +
          case
            when @G = 2 and @d1 = 1 then ' одна'
            when @G = 2 and @d1 = 2 then ' две'
            else
              case @d1
                when 1 then ' один' when 2 then ' два' when 3 then ' три' when 4 then ' четыре'
                when 5 then ' пять' when 6 then ' шесть' when 7 then ' семь' when 8 then ' восемь'
                when 9 then ' девять' when 10 then ' десять' when 11 then ' одиннадцать'
                when 12 then ' двенадцать' when 13 then ' тринадцать' when 14 then ' четырнадцать'
                when 15 then ' пятнадцать' when 16 then ' шестнадцать' when 17 then ' семнадцать'
                when 18 then ' восемнадцать' when 19 then ' девятнадцать'
                else '' end
          end +
          case @G
            when 2 then ' тысяч' +
              case when @d1 = 1 then 'а' when @d1 in (2, 3, 4) then 'и' else '' end
            when 3 then ' миллион' +
              case when @d1 in (2, 3, 4) then 'а' when @d1 = 1 then '' else 'ов' end
            when 4 then ' миллиард' +
              case when @d1 in (2, 3, 4) then 'а' when @d1 = 1 then '' else 'ов' end
            when 5 then ' триллион' +
              case when @d1 in (2, 3, 4) then 'а' when @d1 = 1 then '' else 'ов' end
            else '' end
        set @Words = @GroupWords + @Words
      end
      set @G = @G + 1
    end
  end

  set @Words = @Minus + upper(substring(@Words, 2, 1)) + substring(@Words, 3, 1000)

  if @Currency = 1
    set @Words = @Words + ' рубл' +
      case when @R = 1 then 'ь' when @R in (2, 3, 4) then 'я' else 'ей' end +
      ' ' + right('0' + convert(varchar(2), @C), 2) + ' копе' +
      case when @K = 1 then 'йка' when @K in (2, 3, 4) then 'йки' else 'ек' end
  else if @Currency = 2
    set @Words = @Words + ' доллар' +
      case when @R = 1 then '' when @R in (2, 3, 4) then 'а' else 'ов' end +
      ' США ' + right('0' + convert(varchar(2), @C), 2) + ' цент' +
      case when @K = 1 then '' when @K in (2, 3, 4) then 'а' else 'ов' end
  else if @Currency = 3
    set @Words = @Words + ' евро ' + right('0' + convert(varchar(2), @C), 2) + ' цент' +
      case when @K = 1 then '' when @K in (2, 3, 4) then 'а' else 'ов' end

  return @Words
end
