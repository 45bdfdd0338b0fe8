create function ConvertSum (@SourceCurrencyID int, @TargetCurrencyID int, @CourceTypeID int, @CourceDate datetime, @Value money)
returns money
as
begin
  declare @SourceCours numeric(20, 6), @TargetCours numeric(20, 6)

  select top 1 @SourceCours = COURS
    from FM_DEVISE_COURS
   where FM_DEVISE_ID = @SourceCurrencyID and FM_COURS_TYPE_ID = @CourceTypeID and COURS_DATE <= @CourceDate
   order by COURS_DATE desc

  select top 1 @TargetCours = COURS
    from FM_DEVISE_COURS
   where FM_DEVISE_ID = @TargetCurrencyID and FM_COURS_TYPE_ID = @CourceTypeID and COURS_DATE <= @CourceDate
   order by COURS_DATE desc

  return @Value * @SourceCours / @TargetCours
end
